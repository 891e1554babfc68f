#pragma once

#include "textview/spelling.h"

#include <QSet>
#include <QStringList>

// A dictionary of a few words per language, scripted by the test; records
// what it was asked, so a test sees what reached the library.
class FakeSpeller : public qf::Speller
{
public:
    QSet<QString> installed{QStringLiteral("en_US")};
    QSet<QString> words;
    QStringList offered; // suggestions for any word
    QStringList checked;
    QStringList personal;
    QString language;

    bool hasDictionary(const QString &tag) override { return installed.contains(tag); }
    bool setLanguage(const QString &tag) override
    {
        language = installed.contains(tag) ? tag : QString();
        return !language.isEmpty();
    }
    bool isCorrect(const QString &word) override
    {
        checked.append(word);
        return words.contains(word) || personal.contains(word);
    }
    QStringList suggestions(const QString &) override { return offered; }
    void addToPersonal(const QString &word) override { personal.append(word); }
};
