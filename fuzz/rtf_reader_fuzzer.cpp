#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the reader, both as bytes and as text, and writes
// the result back out so the writer sees every document the reader can make.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "rtf_reader_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    // Taken as is, so a crashing input replays unchanged in the notes tests.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    QTextDocument doc;
    tivomar::RtfToDocument(bytes, &doc);
    const QString rtf = tivomar::DocumentToRtf(doc);

    QTextDocument again;
    tivomar::RtfToDocument(rtf, &again);
    if (again.toPlainText() != doc.toPlainText())
        __builtin_trap(); // the writer must keep whatever text the reader found

    tivomar::RtfToDocument(QString::fromUtf8(bytes), &doc);
    return 0;
}
