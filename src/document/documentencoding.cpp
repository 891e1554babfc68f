#include "document/documentfile.h"

#include "platform/memorybudget.h"
#include "textfield/linebreakrule.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// How a document's text becomes bytes and back: the encodings, their marks,
// and the encoder that writes a text a chunk at a time.

namespace qf {

namespace {

// Debian's Qt converts through ICU, which maps the five bytes the code page
// leaves unassigned to the C1 controls of the same number: every byte has
// exactly one character and back.
constexpr char kWindows1252[] = "windows-1252";

struct MarkedEncoding
{
    QByteArrayView mark;
    FileEncoding encoding;
    QStringConverter::Encoding converter;
};

// UTF-32 LE before UTF-16 LE: its mark starts with the shorter one.
const MarkedEncoding kMarkedEncodings[] = {
    {QByteArrayView("\xff\xfe\0\0", 4), FileEncoding::Utf32LE, QStringConverter::Utf32LE},
    {QByteArrayView("\0\0\xfe\xff", 4), FileEncoding::Utf32BE, QStringConverter::Utf32BE},
    {QByteArrayView("\xff\xfe", 2), FileEncoding::Utf16LE, QStringConverter::Utf16LE},
    {QByteArrayView("\xfe\xff", 2), FileEncoding::Utf16BE, QStringConverter::Utf16BE},
};

QStringConverter::Encoding unicodeConverter(FileEncoding encoding)
{
    for (const MarkedEncoding &marked : kMarkedEncodings) {
        if (marked.encoding == encoding)
            return marked.converter;
    }
    return QStringConverter::Utf8;
}

constexpr QByteArrayView kUtf8Mark("\xef\xbb\xbf", 3);

QByteArrayView markOf(FileEncoding encoding)
{
    if (encoding == FileEncoding::Utf8WithMark)
        return kUtf8Mark;
    for (const MarkedEncoding &marked : kMarkedEncodings) {
        if (marked.encoding == encoding)
            return marked.mark;
    }
    return {};
}

// Each character the code page holds, with the byte the decoder reads it
// from; -1 for every other one. The converter gives no other character a
// byte, so a look-up encodes as it does, without its cost per character.
// Empty when the decoder does not read each byte as one character of its own.
const std::vector<qint16> &windows1252Bytes()
{
    static const std::vector<qint16> table = [] {
        char all[256];
        for (int byte = 0; byte < 256; ++byte)
            all[byte] = char(byte);
        QStringDecoder decoder(kWindows1252, QStringConverter::Flag::Stateless);
        const QString chars = decoder.decode(QByteArrayView(all, 256));
        std::vector<qint16> bytes;
        if (decoder.hasError() || chars.size() != 256)
            return bytes;
        bytes.assign(0x10000, -1);
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t c = chars[byte].unicode();
            if (QChar::isSurrogate(c) || bytes[c] >= 0)
                return std::vector<qint16>();
            bytes[c] = qint16(byte);
        }
        return bytes;
    }();
    return table;
}

// One encoding's converter, fed a chunk at a time. Stateless: a chunk that
// ends inside a surrogate pair would have its half replaced.
class ChunkEncoder
{
public:
    explicit ChunkEncoder(FileEncoding encoding)
    {
        if (encoding == FileEncoding::Windows1252 && !windows1252Bytes().empty())
            m_table = windows1252Bytes().data();
        else if (encoding == FileEncoding::Windows1252)
            m_encoder.emplace(kWindows1252, QStringConverter::Flag::Stateless);
        else
            m_encoder.emplace(unicodeConverter(encoding), QStringConverter::Flag::Stateless);
    }

    qsizetype requiredSpace(qsizetype chars) const { return m_table ? chars : m_encoder->requiredSpace(chars); }

    char *append(char *out, QStringView chars)
    {
        if (!m_table)
            return m_encoder->appendToBuffer(out, chars);
        qint16 missing = 0;
        for (const QChar c : chars) {
            const qint16 byte = m_table[c.unicode()];
            missing |= byte;
            *out++ = char(byte);
        }
        m_missing = m_missing || missing < 0;
        return out;
    }

    // A character the encoding cannot hold was met (UTF-8: half a
    // surrogate pair, written as U+FFFD).
    bool hasError() const { return m_table ? m_missing : m_encoder->hasError(); }

private:
    const qint16 *m_table = nullptr;
    std::optional<QStringEncoder> m_encoder;
    bool m_missing = false;
};

// The bytes encoding gives text, counted without encoding it, to the byte
// of the converters (half a surrogate pair is U+FFFD in UTF-8 and UTF-32, as
// it is in UTF-16); none when Windows-1252 cannot hold the text. The loops
// have no branches, so that they are vectorised.
std::optional<qsizetype> encodedSize(QStringView text, FileEncoding encoding)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    const auto pairs = [&] {
        qsizetype count = 0;
        for (qsizetype i = 1; i < size; ++i)
            count += unsigned((units[i] & 0xFC00) == 0xDC00) & unsigned((units[i - 1] & 0xFC00) == 0xD800);
        return count;
    };
    switch (encoding) {
    case FileEncoding::Utf8:
    case FileEncoding::Utf8WithMark: {
        qsizetype bytes = size;
        for (qsizetype i = 0; i < size; ++i)
            bytes += unsigned(units[i] >= 0x80) + unsigned(units[i] >= 0x800);
        return bytes - 2 * pairs();
    }
    case FileEncoding::Utf16LE:
    case FileEncoding::Utf16BE:
        return 2 * size;
    case FileEncoding::Utf32LE:
    case FileEncoding::Utf32BE:
        return 4 * (size - pairs());
    case FileEncoding::Windows1252:
        break;
    }
    const qint16 *table = windows1252Bytes().data();
    // Latin-1 outside the C1 controls is held as it is; only a block with
    // another character is looked up.
    constexpr qsizetype Block = 4096;
    for (qsizetype from = 0; from < size; from += Block) {
        const qsizetype to = std::min(size, from + Block);
        unsigned other = 0;
        for (qsizetype i = from; i < to; ++i)
            other |= unsigned(units[i] >= 0x80) & (unsigned(units[i] < 0xA0) | unsigned(units[i] > 0xFF));
        if (!other)
            continue;
        for (qsizetype i = from; i < to; ++i) {
            if (table[units[i]] < 0)
                return std::nullopt;
        }
    }
    return size;
}

// The mark, the text, then lineBreak, in encoding, handed to take in chunks
// of about charsPerChunk characters; stops at take's first nonzero answer.
int encodeChunks(QStringView text, QStringView lineBreak, FileEncoding encoding, qsizetype charsPerChunk,
                 const std::function<int(QByteArrayView)> &take, bool *unfit = nullptr)
{
    charsPerChunk = std::max<qsizetype>(charsPerChunk, 1);
    ChunkEncoder encoder(encoding);
    const QByteArrayView mark = markOf(encoding);
    QByteArray buffer(mark.size() + encoder.requiredSpace(std::min(charsPerChunk + 1, text.size()))
                          + encoder.requiredSpace(lineBreak.size()),
                      Qt::Uninitialized);
    qsizetype from = 0;
    do {
        qsizetype to = std::min(from + charsPerChunk, text.size());
        if (to < text.size() && text[to - 1].isHighSurrogate() && text[to].isLowSurrogate())
            to += to - 1 > from ? -1 : 1;
        char *out = buffer.data();
        if (from == 0) {
            std::memcpy(out, mark.data(), size_t(mark.size()));
            out += mark.size();
        }
        out = encoder.append(out, text.sliced(from, to - from));
        if (to == text.size())
            out = encoder.append(out, lineBreak);
        from = to;
        if (out != buffer.constData()) {
            if (const int answer = take(QByteArrayView(buffer.constData(), out - buffer.constData())))
                return answer;
        }
    } while (from < text.size());
    if (unfit)
        *unfit = encoder.hasError();
    return 0;
}

// The size of the file text and lineBreak make in preferred, and the
// encoding it is in: UTF-8 when Windows-1252 cannot hold them.
std::pair<qsizetype, FileEncoding> measure(QStringView text, QStringView lineBreak, FileEncoding preferred)
{
    if (preferred == FileEncoding::Windows1252 && windows1252Bytes().empty()) {
        // Without the table, the converter itself tells.
        qsizetype size = 0;
        bool unfit = false;
        encodeChunks(text, lineBreak, preferred, DocumentFile::EncodedText::CharsPerChunk,
                     [&size](QByteArrayView chunk) {
                         size += chunk.size();
                         return 0;
                     },
                     &unfit);
        if (!unfit)
            return {size, preferred};
        preferred = FileEncoding::Utf8;
    }
    std::optional<qsizetype> textSize = encodedSize(text, preferred);
    std::optional<qsizetype> breakSize = encodedSize(lineBreak, preferred);
    if (!textSize || !breakSize) {
        preferred = FileEncoding::Utf8;
        textSize = encodedSize(text, preferred);
        breakSize = encodedSize(lineBreak, preferred);
    }
    return {markOf(preferred).size() + *textSize + *breakSize, preferred};
}

} // namespace

namespace {

// With room to edit in: the text area types into the text it is given, and
// without a few thousand characters to spare its first key copies it whole.
QString decodeWith(QStringDecoder &decoder, QByteArrayView bytes)
{
    const qsizetype required = decoder.requiredSpace(bytes.size());
    QString text;
    text.reserve(required + required / 8 + 8192);
    text.resize(required);
    memory::prepareToFill(text.data(), text.capacity() * qint64(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

} // namespace

DocumentFile::Decoded DocumentFile::decode(const QByteArray &bytes)
{
    // The mark is cut off before decoding; a U+FEFF after it is kept.
    constexpr auto keepFeff = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    for (const MarkedEncoding &marked : kMarkedEncodings) {
        if (!bytes.startsWith(marked.mark))
            continue;
        QStringDecoder decoder(marked.converter, keepFeff);
        QString text = decodeWith(decoder, QByteArrayView(bytes).sliced(marked.mark.size()));
        if (!decoder.hasError() && encode(text, {}, marked.encoding).bytes == bytes)
            return {std::move(text), marked.encoding};
    }
    // Checked before decoding, in one read of the bytes: the decoder lets
    // some faults through without an error flag, such as a sequence cut off
    // at the end, and valid UTF-8 decodes to a text that writes back the same.
    if (bytes.isValidUtf8()) {
        const bool marked = bytes.startsWith(kUtf8Mark);
        QStringDecoder decoder(QStringConverter::Utf8, keepFeff);
        return {decodeWith(decoder, QByteArrayView(bytes).sliced(marked ? kUtf8Mark.size() : 0)),
                marked ? FileEncoding::Utf8WithMark : FileEncoding::Utf8};
    }
    QStringDecoder decoder(kWindows1252, QStringConverter::Flag::Stateless);
    return {decodeWith(decoder, bytes), FileEncoding::Windows1252};
}

// The mark is written once, before the text: a U+FEFF the text starts with
// is a character of it and goes out after the mark.
DocumentFile::Encoded DocumentFile::encode(QStringView text, QStringView lineBreak, FileEncoding preferred)
{
    // Measured first, so that the bytes are written once into their place.
    qsizetype size = 0;
    std::tie(size, preferred) = measure(text, lineBreak, preferred);
    QByteArray bytes;
    bytes.reserve(size);
    encodeChunks(text, lineBreak, preferred, EncodedText::CharsPerChunk, [&bytes](QByteArrayView chunk) {
        bytes.append(chunk);
        return 0;
    });
    return {std::move(bytes), preferred};
}

DocumentFile::EncodedText::EncodedText(const QString &text, const QString &lineBreak, FileEncoding preferred)
    : m_text(text)
    , m_lineBreak(lineBreak)
    , m_encoding(preferred)
{
    std::tie(m_size, m_encoding) = measure(m_text, m_lineBreak, preferred);
}

int DocumentFile::EncodedText::forEachChunk(const std::function<int(QByteArrayView)> &take,
                                            qsizetype charsPerChunk) const
{
    return encodeChunks(m_text, m_lineBreak, m_encoding, charsPerChunk, take);
}

QByteArray DocumentFile::EncodedText::bytes() const
{
    QByteArray bytes;
    bytes.reserve(m_size);
    forEachChunk([&bytes](QByteArrayView chunk) {
        bytes.append(chunk);
        return 0;
    });
    return bytes;
}

} // namespace qf
