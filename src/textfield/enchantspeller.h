#pragma once

#include "textview/spelling.h"

#include <memory>

namespace qf {

// The desktop's spelling dictionaries through Enchant 2: the dictionaries
// every program on the desktop shares (hunspell's and others'), and the
// personal word lists they share too ($ENCHANT_CONFIG_DIR, by default
// ~/.config/enchant/<language>.dic).
class EnchantSpeller : public Speller
{
public:
    EnchantSpeller();
    ~EnchantSpeller() override;

    bool hasDictionary(const QString &language) override;
    bool setLanguage(const QString &language) override;
    bool isCorrect(const QString &word) override;
    QStringList suggestions(const QString &word) override;
    void addToPersonal(const QString &word) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qf
