#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <unordered_map>

namespace tivomar::rtf {

// The code page a font's \fcharset stands for; ansiCp is the document's own.
int CharsetCodePage(int charset, int ansiCp);

// Whether the code page's characters may take two bytes.
bool IsMultiByte(int cp);

// The Symbol font's character for byte b.
char16_t SymbolChar(uchar b);

// Decodes bytes in Windows code pages, keeping one decoder per code page.
class CodePageDecoder {
public:
    QString Decode(const QByteArray& bytes, int cp);

private:
    std::unordered_map<int, QStringDecoder> decoders_;
};

} // namespace tivomar::rtf
