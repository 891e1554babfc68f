/*
 * Maps the case of a text one UTF-16 unit position at a time, so the result has exactly the
 * input's length and every character stays at its index. upperCaseOf and lowerCaseOf differ only
 * in the mapping they hand to the shared loop, which also reports progress in steps of
 * kReportEvery characters.
 */
#include "editing/casemapping.h"

namespace qf {

namespace {

// Characters between two reports: cheap next to mapping them.
constexpr qsizetype kReportEvery = qsizetype(1) << 16;

// A valid surrogate pair is mapped as one code point. Its result is written only when it also
// needs two units; otherwise the pair is kept, so the output never shrinks or grows. Example: a
// pair at 5 and 6 fills out[5] and out[6], and the loop goes on at 7.
template <typename Map>
QString mapEachCodePoint(QStringView text, Map map, ProgressSink *progress)
{
    QString result(text.size(), Qt::Uninitialized);
    QChar *out = result.data();
    qsizetype nextReport = kReportEvery;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The first report comes at 65536, the next 65536 after the last one. Stepping past a pair
        // can move a report one character later.
        if (progress && i >= nextReport) {
            progress->advance(i, text.size());
            nextReport = i + kReportEvery;
        }
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t mapped = map(QChar::surrogateToUcs4(ch, text[i + 1]));
            if (QChar::requiresSurrogates(mapped)) {
                out[i] = QChar(QChar::highSurrogate(mapped));
                out[i + 1] = QChar(QChar::lowSurrogate(mapped));
            } else {
                out[i] = ch;
                out[i + 1] = text[i + 1];
            }
            ++i;
            continue;
        }
        // A lone surrogate has no case and maps to itself.
        const char32_t mapped = map(char32_t(ch.unicode()));
        // A single unit whose mapping would need a pair keeps itself.
        out[i] = QChar::requiresSurrogates(mapped) ? ch : QChar(char16_t(mapped));
    }
    return result;
}

} // namespace

QString upperCaseOf(QStringView text, ProgressSink *progress)
{
    return mapEachCodePoint(text, [](char32_t c) { return QChar::toUpper(c); }, progress);
}

QString lowerCaseOf(QStringView text, ProgressSink *progress)
{
    return mapEachCodePoint(text, [](char32_t c) { return QChar::toLower(c); }, progress);
}

} // namespace qf
