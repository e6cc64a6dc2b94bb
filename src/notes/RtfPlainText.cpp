#include "notes/RtfPlainText.h"

#include "notes/RtfParser.h"

namespace tivomar {

namespace {

// Paragraphs as lines, the way a document gives its plain text: line
// breaks as new lines, no-break spaces as spaces.
class PlainTextSink final : public rtf::Sink {
public:
    void StartParagraph(const rtf::CharState&, const rtf::Tables&) override { text += u'\n'; }

    void Text(const QString& run, const rtf::CharState&, const rtf::Tables&) override
    {
        const qsizetype from = text.size();
        text += run;
        QChar* d = text.data();
        for (qsizetype i = from; i < text.size(); ++i) {
            if (d[i] == QChar::LineSeparator)
                d[i] = u'\n';
            else if (d[i] == QChar::Nbsp)
                d[i] = u' ';
        }
    }

    void FinishParagraph(const rtf::ParaState&, bool) override {}

    QString text;
};

// Text that is not RTF, split into lines as a document splits it.
QString PlainLines(const QString& stored)
{
    QString out;
    out.reserve(stored.size());
    const qsizetype n = stored.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = stored[i].unicode();
        switch (c) {
        case u'\r':
            if (i + 1 < n && stored[i + 1] == u'\n')
                ++i;
            out += u'\n';
            break;
        case u'\n':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // a frame's start and end to a document
        case 0xFDD1:
            out += u'\n';
            break;
        case QChar::Nbsp:
            out += u' ';
            break;
        default:
            out += QChar(c);
        }
    }
    return out;
}

} // namespace

QString NotesText(const QString& stored)
{
    if (stored.isEmpty() || stored == QString(QChar(0)))
        return QString();
    qsizetype start = 0;
    if (!rtf::LooksLikeRtf(stored, &start))
        return PlainLines(stored);
    PlainTextSink sink;
    rtf::Parse(QStringView(stored).mid(start), false, sink);
    return sink.text;
}

} // namespace tivomar
