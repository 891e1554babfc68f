/*
 * Wraps an Enchant broker and at most one open dictionary behind Speller. The constructor opens
 * the broker, and setLanguage frees any current dictionary before requesting another. The checking
 * calls do nothing when no dictionary is open. Private holds both handles, and the destructor
 * frees the dictionary before the broker.
 */
#include "textfield/enchantspeller.h"

#include <enchant.h>

namespace qf {

struct EnchantSpeller::Private
{
    EnchantBroker *broker = nullptr;
    EnchantDict *dict = nullptr;

    // Frees the dictionary through the broker that gave it, and clears the pointer even without a
    // broker, so later calls see no dictionary.
    void freeDict()
    {
        if (broker && dict)
            enchant_broker_free_dict(broker, dict);
        dict = nullptr;
    }
};

EnchantSpeller::EnchantSpeller()
    : d(std::make_unique<Private>())
{
    d->broker = enchant_broker_init();
}

EnchantSpeller::~EnchantSpeller()
{
    d->freeDict();
    if (d->broker)
        enchant_broker_free(d->broker);
}

bool EnchantSpeller::hasDictionary(const QString &language)
{
    return d->broker && !language.isEmpty() && enchant_broker_dict_exists(d->broker, language.toUtf8().constData());
}

bool EnchantSpeller::setLanguage(const QString &language)
{
    // Freed first, so a failed request leaves no dictionary and every word passes.
    d->freeDict();
    if (!hasDictionary(language))
        return false;
    d->dict = enchant_broker_request_dict(d->broker, language.toUtf8().constData());
    return d->dict != nullptr;
}

bool EnchantSpeller::isCorrect(const QString &word)
{
    // Without a dictionary every word counts as correct, so nothing is underlined.
    if (!d->dict)
        return true;
    const QByteArray utf8 = word.toUtf8();
    // 0 correct, positive misspelt, negative an error: no underline then.
    return enchant_dict_check(d->dict, utf8.constData(), utf8.size()) <= 0;
}

QStringList EnchantSpeller::suggestions(const QString &word)
{
    QStringList out;
    if (!d->dict)
        return out;
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char **list = enchant_dict_suggest(d->dict, utf8.constData(), utf8.size(), &count);
    // A null list gives no suggestions; a list that exists goes back to the dictionary that
    // allocated it.
    for (size_t i = 0; list && i < count; ++i)
        out << QString::fromUtf8(list[i]);
    if (list)
        enchant_dict_free_string_list(d->dict, list);
    return out;
}

void EnchantSpeller::addToPersonal(const QString &word)
{
    if (!d->dict)
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_add(d->dict, utf8.constData(), utf8.size());
}

} // namespace qf
