#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringView>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace tivomar::rtf {

constexpr int DefaultHalfPoints = 24;

// Where the associated properties (\af, \afs, \ab, \ai) go: after \rtlch they
// describe complex-script text, after \dbch East Asian text.
enum class AssocTarget : uint8_t { None, Complex, EastAsian };

// Properties a script-specific run may set apart from the Latin ones;
// unset values fall back to the Latin ones, so documents that only know
// \f and \fs read as before.
struct Assoc {
    int font = INT_MIN;
    int halfPoints = 0;
    int8_t bold = -1;
    int8_t italic = -1;
    bool operator==(const Assoc&) const = default;
};

struct CharState {
    int font = -1; // -1: the document's default font (\deff)
    int halfPoints = DefaultHalfPoints;
    int colour = 0;
    int centiPoints = 0; // exact size our own writer noted beside \fs, 0: none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;  // \v
    bool deleted = false; // a tracked deletion
    bool symbol = false;  // the font uses the Symbol encoding
    AssocTarget target = AssocTarget::None;
    Assoc complex;
    Assoc eastAsian;
    QString href;
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    bool bullet = false;
    int8_t direction = 0; // 0 as the text goes, 1 left to right, 2 right to left
};

struct Font {
    QString name;
    int charset = -1;
    int codePage = -1;
};

// The document's font and colour tables as read so far.
struct Tables {
    int deff = 0;
    QHash<int, Font> fonts;
    std::vector<std::optional<QColor>> colours;
};

// What the reader finds, in order. The text starts in a paragraph of its
// own; every later paragraph is announced by StartParagraph.
class Sink {
public:
    virtual ~Sink() = default;
    // A new paragraph after the current one; chr is the formatting in force.
    virtual void StartParagraph(const CharState& chr, const Tables& tables) = 0;
    // Text of the current paragraph, all in one formatting; characters a
    // document would take as structure are already replaced.
    virtual void Text(const QString& run, const CharState& chr, const Tables& tables) = 0;
    // The current paragraph's properties, those in force at its end.
    virtual void FinishParagraph(const ParaState& para, bool bullet) = 0;
};

// Whether text is RTF; start is where its opening brace is (after blanks
// and a byte order mark).
bool LooksLikeRtf(QStringView text, qsizetype* start);

// Reads in (which starts at its opening brace) into sink. With rawBytes,
// characters above 127 are bytes in the document's code page.
void Parse(QStringView in, bool rawBytes, Sink& sink);

} // namespace tivomar::rtf
