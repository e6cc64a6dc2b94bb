/*
 * Reads RTF into a Sink as paragraphs and runs of formatted text. Parser pulls tokens from
 * RtfTokenizer and keeps a stack of Group states, one per open brace; each group's destination
 * decides whether its characters become note text, font or colour table entries, a list mark or
 * field instruction collected aside, or nothing. Text gathers in run_, with raw bytes in bytes_
 * until decoded by their code page, and goes to the sink whenever the character state changes or a
 * paragraph ends. Footnotes are kept as token ranges and parsed again after the body.
 */
#include "notes/RtfParser.h"

#include "notes/RtfCodePages.h"
#include "notes/RtfDestinations.h"
#include "notes/RtfKeywords.h"
#include "notes/RtfTokenizer.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace tivomar::rtf {

namespace {

// Real documents nest a few dozen groups; deeper groups share their parent's
// state so hostile input cannot make the stack grow without bound.
constexpr int MaxDepth = 512;
constexpr int MaxHalfPoints = 3276; // 1638 pt, the largest size word processors allow

// The state one brace level carries; OpenGroup copies it into the child, so formatting set inside
// a group is undone when the group closes.
struct Group {
    CharState chr;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    bool ignorable = false; // \* seen: an unknown destination word skips the group
    bool footnote = false;  // this group is a footnote kept for the end
    bool sideOwner = false; // this group's text is a list mark or field instruction
};

// A footnote's token range, read again by Run after the body; state is the footnote group's state
// at its close, whose character format the replay starts from.
struct Footnote {
    qsizetype begin = 0; // just after \footnote
    qsizetype end = 0;   // at the group's closing brace
    Group state;
    int number = 0; // the mark's number, 0 for a mark of its own
};

// Characters QTextDocument would take as structure rather than text.
void Sanitise(QString& s)
{
    // Works in place: a valid surrogate pair is passed over whole; a lone surrogate, U+FDD0,
    // U+FDD1 or the object replacement character becomes U+FFFD; a paragraph separator becomes a
    // line separator, so it cannot split a paragraph; other control characters except tab, and
    // DEL, become spaces.
    const qsizetype n = s.size();
    QChar* d = s.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(u) || u == 0xFDD0 || u == 0xFDD1 || u == QChar::ObjectReplacementCharacter) {
            d[i] = QChar::ReplacementCharacter;
        } else if (u == QChar::ParagraphSeparator) {
            d[i] = QChar::LineSeparator;
        } else if ((u < 0x20 && u != u'\t') || u == 0x7f) {
            d[i] = QChar::Space;
        }
    }
}

// \u's value as a character: the signed 16-bit convention and plain
// values up to 0xFFFF; anything else has no character to stand for.
std::optional<char16_t> UnicodeValue(int p)
{
    if (p == 0)
        return std::nullopt;
    if (p < -32768 || p > 0xFFFF)
        return char16_t(QChar::ReplacementCharacter);
    return char16_t(p < 0 ? p + 0x10000 : p);
}

class Parser {
public:
    // rawBytes means characters from 0x80 up in the input are bytes still to be decoded by a code
    // page, not characters already decoded.
    Parser(QStringView in, bool rawBytes, Sink& sink)
        : tok_(in)
        , rawBytes_(rawBytes)
        , sink_(sink)
    {
    }

    void Run()
    {
        // The body is read first; footnotes met in it are only recorded.
        Parse(tok_.Size());
        FlushRun();
        if (!notes_.empty()) {
            // Footnotes follow the text as paragraphs of their own.
            if (!needBlock_)
                EndParagraph();
            replaying_ = true;
            // The footnotes are moved out of notes_ before the loop; for each one the reading
            // state is reset and the stack rebuilt from its one saved group, with the text
            // destination and default paragraph properties, so nothing left from the body's last
            // group leaks into it.
            for (const Footnote& fn : std::vector<Footnote>(std::move(notes_))) {
                stack_.clear();
                overflow_ = 0;
                skip_ = 0;
                done_ = false;
                pendingTabs_ = 0;
                listMark_ = ListMark::None;
                Group g = fn.state;
                g.dest = Dest::Text;
                g.para = ParaState{};
                g.ignorable = g.footnote = false;
                stack_.push_back(g);
                // The replay writes the number the footnote's mark had in the body, and parses
                // only up to fn.end, the footnote group's closing brace.
                noteNumber_ = fn.number;
                tok_.Seek(fn.begin);
                Parse(fn.end);
                FlushRun();
                if (!needBlock_)
                    EndParagraph();
            }
            stack_.clear();
        }
        // needBlock_ is false while a paragraph is open, so only an open paragraph is finished.
        if (!needBlock_)
            FinishParagraph();
    }

private:
    enum class ListMark : uint8_t { None, Bullet, Number };

    Group& Top() { return stack_.back(); }

    void Parse(qsizetype end)
    {
        using Kind = RtfTokenizer::Kind;
        // Runs until the tokenizer reports End at end, or until done_ is set by closing the
        // document's outermost group.
        while (!done_) {
            const RtfTokenizer::Token t = tok_.Next(end);
            switch (t.kind) {
            case Kind::End: return;
            case Kind::Open: OpenGroup(); break;
            case Kind::Close: CloseGroup(); break;
            case Kind::Word: Control(t); break;
            case Kind::Symbol: Symbol(t.ch); break;
            case Kind::Hex: Hex(t); break;
            case Kind::Char: Char(t.ch); break;
            case Kind::Plain:
                for (qsizetype i = t.from; i < t.to; ++i) {
                    if (PlainTextTakes()) {
                        // Most of a note is plain ASCII text between control
                        // words: taken as one piece rather than character by
                        // character.
                        const QStringView rest = tok_.Text(i, t.to);
                        PrepareRun(rest[0].unicode());
                        run_ += rest;
                        break;
                    }
                    Char(tok_.Text(i, i + 1)[0].unicode());
                }
                break;
            }
        }
    }

    bool PlainTextTakes()
    {
        if (skip_ > 0 || stack_.empty() || !bytes_.isEmpty())
            return false;
        const Group& g = Top();
        return g.dest == Dest::Text && !g.chr.symbol && !g.chr.hidden && !g.chr.deleted;
    }

    void OpenGroup()
    {
        skip_ = 0;
        if (int(stack_.size()) >= MaxDepth) {
            ++overflow_;
            return;
        }
        if (stack_.empty()) {
            stack_.push_back(Group{});
            return;
        }
        stack_.push_back(Top());
        // The child inherits formatting and destination, but \*, the footnote flag and ownership
        // of collected side text belong only to the group that set them.
        Top().ignorable = false;
        Top().footnote = false;
        Top().sideOwner = false;
    }

    void CloseGroup()
    {
        skip_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) {
            done_ = true;
            return;
        }
        Group& g = Top();
        // The last font entry is committed even when it lacks its closing ';'.
        if (g.dest == Dest::FontTable)
            CommitFont();
        // A footnote group is recorded only in the body's pass, with the range from just after
        // \footnote to its closing brace and the number the latest \chftn gave.
        if (g.footnote && !replaying_)
            notes_.push_back(Footnote{noteBegin_, tok_.Pos() - 1, g, noteCount_});
        // Only the group that began a list mark or field instruction ends it; inner groups copy
        // the destination but not sideOwner, so closing them ends nothing.
        const Dest dest = g.sideOwner ? g.dest : Dest::Text;
        // The outermost group's paragraph state is kept for the paragraph finished after the
        // document's group has closed.
        if (stack_.size() == 1)
            lastPara_ = g.para;
        stack_.pop_back();
        if (stack_.empty()) {
            done_ = true; // the document's own group is closed
            return;
        }
        // These run after the pop, so the mark's text and a link's target land in the enclosing
        // group.
        if (dest == Dest::ListText)
            EndListMark();
        else if (dest == Dest::FieldInst)
            EndFieldInstruction();
    }

    void Char(char16_t c)
    {
        // Carriage returns and line feeds in RTF source are not text, and nothing is taken before
        // a group is open.
        if (c == u'\r' || c == u'\n' || stack_.empty())
            return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (Top().dest) {
        case Dest::Skip:
        case Dest::Upr:
            return;
        case Dest::FontTable:
            // In the font table ';' ends an entry; other characters build the font's name.
            if (c == u';')
                CommitFont();
            else if (c >= 0x80 && rawBytes_)
                FontByte(uchar(c));
            else if (c >= 0x20)
                FontChar(c);
            return;
        case Dest::ColourTable:
            if (c == u';')
                CommitColour();
            return;
        case Dest::ListText:
        case Dest::FieldInst:
            if (c >= 0x80 && rawBytes_)
                SideByte(uchar(c));
            else if (c >= 0x20 || c == u'\t')
                SideChar(c);
            return;
        case Dest::Text:
            // Raw bytes wait in bytes_ for decoding; control characters other than tab, and DEL,
            // are dropped.
            if (c >= 0x80 && rawBytes_)
                TextByte(uchar(c));
            else if (c < 0x80 && c >= 0x20 && !bytes_.isEmpty() && IsMultiByte(bytesCp_))
                TextByte(uchar(c)); // trail byte written as a plain character
            else if ((c >= 0x20 && c != 0x7f) || c == u'\t')
                TextChar(c);
            return;
        }
    }

    void Control(const RtfTokenizer::Token& t)
    {
        if (stack_.empty())
            return;
        // An over-long word is treated as unknown.
        const KwInfo* info = t.tooLong ? nullptr : FindKeyword(t.name);
        if (info && info->kw == Kw::Bin) {
            // Binary data is skipped unread wherever it appears.
            tok_.SkipBinary(t.param.value_or(0));
            if (skip_ > 0)
                --skip_;
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Group& g = Top();
        if (g.dest == Dest::Skip)
            return;
        // afterStar_ records whether this word followed \*, for \tivomarfs, before the group's
        // flag is cleared.
        afterStar_ = g.ignorable;
        if (g.ignorable) {
            g.ignorable = false;
            // After \*, an unknown word counts as SkipDest, so the group is skipped unless the
            // word is one KeptAfterStar accepts.
            if (!KeptAfterStar(info ? info->kw : Kw::SkipDest)) {
                g.dest = Dest::Skip;
                return;
            }
        }
        if (!info)
            return;
        Word(*info, t.param);
    }

    void Hex(const RtfTokenizer::Token& t)
    {
        if (stack_.empty())
            return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // A hex escape with no digits is dropped; in a skipped or colour-table group the byte is
        // ignored.
        if (t.digits == 0)
            return;
        switch (Top().dest) {
        case Dest::Text: TextByte(uchar(t.value)); break;
        case Dest::FontTable: FontByte(uchar(t.value)); break;
        case Dest::ListText:
        case Dest::FieldInst: SideByte(uchar(t.value)); break;
        default: break;
        }
    }

    void Symbol(char16_t c)
    {
        if (stack_.empty())
            return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        Group& g = Top();
        if (g.dest == Dest::Skip)
            return;
        switch (c) {
        // \* only marks the group; the next control word decides whether the group is skipped.
        case u'*':
            g.ignorable = true;
            return;
        case u'\\':
        case u'{':
        case u'}':
            Char(c);
            return;
        case u'~':
            if (g.dest == Dest::Text)
                AppendChar(0x00A0);
            return;
        case u'_':
            if (g.dest == Dest::Text)
                AppendChar(0x2011);
            return;
        case u'-':
            // The optional hyphen: shown only where a line breaks.
            if (g.dest == Dest::Text)
                AppendChar(0x00AD);
            return;
        case u'\r':
        case u'\n':
            // A backslash before a line break in the source ends the paragraph, as \par does.
            if (g.dest == Dest::Text)
                EndParagraph();
            return;
        default:
            return;
        }
    }

    void Word(const KwInfo& info, std::optional<int> param)
    {
        Group& g = Top();
        const int p = param.value_or(0);
        // A word with no parameter, or a non-zero one, switches on: \b and \b1 set bold, \b0
        // clears it.
        const bool on = !param || *param != 0;
        switch (g.dest) {
        case Dest::FontTable:
            switch (info.kw) {
            case Kw::F:
                // \f starts a new table entry, so the previous one is committed first.
                CommitFont();
                font_ = Font{};
                fontNum_ = p;
                fontOpen_ = true;
                return;
            case Kw::FCharset:
                font_.charset = p;
                return;
            case Kw::Cpg:
                font_.codePage = p;
                return;
            case Kw::U:
                if (const auto ch = UnicodeValue(p))
                    FontChar(*ch);
                skip_ = g.uc;
                return;
            case Kw::Uc:
                g.uc = std::max(0, p);
                return;
            default:
                return;
            }
        case Dest::ColourTable:
            switch (info.kw) {
            case Kw::Red:
                // Components are clamped to 0..255, so \red300 becomes 255.
                colour_.setRed(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            case Kw::Green:
                colour_.setGreen(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            case Kw::Blue:
                colour_.setBlue(std::clamp(p, 0, 255));
                colourSet_ = true;
                return;
            default:
                return;
            }
        case Dest::Skip:
            return;
        case Dest::Upr:
            if (info.kw == Kw::Ud)
                g.dest = Dest::Text; // the Unicode alternative wins over the ANSI one
            return;
        case Dest::ListText:
        case Dest::FieldInst:
            switch (info.kw) {
            case Kw::F: SetFont(g.chr, p); return;
            case Kw::Plain: SetFont(g.chr, -1); return;
            case Kw::Tab: AppendSide(u'\t'); return;
            case Kw::Char: AppendSide(info.ch); return;
            case Kw::U:
                if (const auto ch = UnicodeValue(p))
                    AppendSide(g.chr.symbol && *ch >= 0xF020 && *ch <= 0xF0FF ? SymbolChar(uchar(*ch & 0xFF)) : *ch);
                skip_ = g.uc;
                return;
            case Kw::Uc: g.uc = std::max(0, p); return;
            default: return;
            }
        case Dest::Text:
            break;
        }

        CharState& s = g.chr;
        // After \rtlch or \dbch, \af, \afs, \ab and \ai set the complex-script or East Asian
        // properties; after \ltrch, \loch or \hich, or with neither, they are ignored.
        Assoc* assoc = s.target == AssocTarget::Complex     ? &s.complex
                       : s.target == AssocTarget::EastAsian ? &s.eastAsian
                                                            : nullptr;
        switch (info.kw) {
        case Kw::Ansi: ansiCp_ = 1252; break;
        case Kw::Mac: ansiCp_ = 10000; break;
        case Kw::Pc: ansiCp_ = 437; break;
        case Kw::Pca: ansiCp_ = 850; break;
        case Kw::AnsiCpg:
            // \ansicpg0 and negative values leave the code page as it was.
            if (p > 0)
                ansiCp_ = p;
            break;
        case Kw::Deff: tables_.deff = p; break;
        case Kw::FontTbl: g.dest = Dest::FontTable; break;
        case Kw::ColorTbl:
            g.dest = Dest::ColourTable;
            colour_ = QColor(0, 0, 0);
            colourSet_ = false;
            break;
        case Kw::F: SetFont(s, p); break;
        case Kw::Fs:
            // \fs24 gives 24 half points, 12 pt; \fs0 or no value gives the default, and \fs9999
            // is cut to MaxHalfPoints. An exact size read earlier is cleared, as it matched the
            // old size.
            s.halfPoints = p > 0 ? std::min(p, MaxHalfPoints) : DefaultHalfPoints;
            s.centiPoints = 0;
            break;
        case Kw::ExactSize:
            // Our own writer's exact size beside \fs; it lives in a group of
            // its own and so speaks for the group around it.
            if (!afterStar_)
                break;
            // The exact size is in hundredths of a point and is kept only if it rounds to the
            // outer group's half points: with \fs23, 1150 / 50 = 23 keeps 11.5 pt, while 1200 is
            // dropped. Without \* the word is ignored.
            g.dest = Dest::Skip;
            if (stack_.size() >= 2) {
                CharState& outer = stack_[stack_.size() - 2].chr;
                if (p > 0 && std::lround(p / 50.0) == outer.halfPoints)
                    outer.centiPoints = p;
            }
            break;
        // A negative colour index becomes 0.
        case Kw::Cf: s.colour = std::max(0, p); break;
        case Kw::B: s.bold = on; break;
        case Kw::I: s.italic = on; break;
        case Kw::Ul: s.underline = on; break;
        case Kw::UlNone: s.underline = false; break;
        case Kw::Strike: s.strike = on; break;
        case Kw::Hidden: s.hidden = on; break;
        case Kw::Deleted: s.deleted = on; break;
        case Kw::Plain: {
            QString href = s.href; // a field's target outlives the formatting reset inside it
            s = CharState{};
            s.href = href;
            // With the font reset to -1, the Symbol test is made against the document's default
            // font.
            SetFont(s, -1);
            break;
        }
        case Kw::Rtlch: s.target = AssocTarget::Complex; break;
        case Kw::Dbch: s.target = AssocTarget::EastAsian; break;
        case Kw::Ltrch:
        case Kw::Loch:
        case Kw::Hich: s.target = AssocTarget::None; break;
        case Kw::Af:
            if (assoc)
                assoc->font = p;
            break;
        case Kw::Afs:
            if (assoc)
                assoc->halfPoints = p > 0 ? std::min(p, MaxHalfPoints) : DefaultHalfPoints;
            break;
        case Kw::Ab:
            if (assoc)
                assoc->bold = int8_t(on);
            break;
        case Kw::Ai:
            if (assoc)
                assoc->italic = int8_t(on);
            break;
        case Kw::Pard: g.para = ParaState{}; break;
        case Kw::RtlPar: g.para.direction = 2; break;
        case Kw::LtrPar: g.para.direction = 1; break;
        case Kw::Par:
            if (s.hidden || s.deleted)
                break; // a hidden or deleted paragraph mark joins the paragraphs
            EndParagraph();
            break;
        case Kw::Row:
            // Each \cell queued a tab; clearing them here means the row's last cell adds no
            // trailing tab.
            pendingTabs_ = 0;
            EndParagraph();
            break;
        case Kw::Break:
            // \page, \sect and \column end a paragraph only if it holds text, so a break right
            // after \par adds no empty paragraph.
            if (!paraEmpty_)
                EndParagraph();
            break;
        case Kw::Line: AppendChar(QChar::LineSeparator); break;
        case Kw::Tab: AppendChar(u'\t'); break;
        case Kw::Cell:
            // Cells are told apart by a tab; the row's last cell gets none.
            ++pendingTabs_;
            break;
        case Kw::Char: AppendChar(info.ch); break;
        case Kw::U:
            if (const auto ch = UnicodeValue(p))
                AppendChar(s.symbol && *ch >= 0xF020 && *ch <= 0xF0FF ? SymbolChar(uchar(*ch & 0xFF)) : *ch);
            skip_ = g.uc;
            break;
        case Kw::Uc: g.uc = std::max(0, p); break;
        case Kw::Ql: g.para.align = Qt::AlignLeft; break;
        case Kw::Qc: g.para.align = Qt::AlignHCenter; break;
        case Kw::Qr: g.para.align = Qt::AlignRight; break;
        case Kw::Qj: g.para.align = Qt::AlignJustify; break;
        case Kw::Pn:
            // The list's description: the paragraph around it is a list item.
            if (stack_.size() >= 2)
                stack_[stack_.size() - 2].para.bullet = true;
            g.dest = Dest::Skip;
            break;
        case Kw::PnText:
        case Kw::ListText:
            // The item's visible mark: a bullet glyph or a number, decided
            // when the group ends.
            g.dest = Dest::ListText;
            // sideOwner ties the end of the collected mark to this group's close.
            g.sideOwner = true;
            side_.clear();
            sideBytes_.clear();
            break;
        // \ls0 means no list.
        case Kw::Ls: g.para.bullet = p > 0; break;
        case Kw::Upr: g.dest = Dest::Upr; break;
        case Kw::Footnote:
            if (replaying_) {
                g.dest = Dest::Skip; // footnotes inside footnotes are not kept
            } else {
                g.dest = Dest::Skip;
                g.footnote = true;
                // The footnote's text is left unread for now: its start is remembered and its
                // group skipped.
                noteBegin_ = tok_.Pos();
            }
            break;
        case Kw::Chftn: {
            // In the body each \chftn takes the next number; in the replay the number saved with
            // the footnote is written again, and noteGap_ asks for a space before the note's text.
            // A number of 0 writes nothing.
            const int n = replaying_ ? noteNumber_ : ++noteCount_;
            if (n > 0)
                for (const QChar ch : QString::number(n))
                    AppendChar(ch.unicode());
            noteGap_ = replaying_ && n > 0;
            break;
        }
        case Kw::FldInst:
            g.dest = Dest::FieldInst;
            g.sideOwner = true;
            side_.clear();
            sideBytes_.clear();
            break;
        case Kw::SkipDest: g.dest = Dest::Skip; break;
        default: break;
        }
    }

    void SetFont(CharState& s, int num)
    {
        s.font = num;
        // The Symbol flag needs the font's table entry to be read already: charset 2 and the name
        // Symbol, case ignored; -1 looks up \deff.
        const auto it = tables_.fonts.constFind(num < 0 ? tables_.deff : num);
        s.symbol = it != tables_.fonts.constEnd() && it->charset == 2 &&
                   it->name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    }

    // ---- list marks and field instructions, collected aside ----

    // A character as written in the text: Symbol-font text is re-coded.
    void SideChar(char16_t c)
    {
        // Only characters 0x20..0xFF are re-coded through the Symbol table.
        AppendSide(Top().chr.symbol && c >= 0x20 && c < 0x100 ? SymbolChar(uchar(c)) : c);
    }

    void AppendSide(char16_t c)
    {
        DecodeSideBytes();
        side_ += QChar(c);
    }

    void SideByte(uchar b)
    {
        if (Top().chr.symbol) {
            AppendSide(SymbolChar(b));
            return;
        }
        const int cp = TextCodePage();
        // Bytes are decoded together while the code page stays the same, so a two-byte character
        // is not split; a change of code page decodes the earlier bytes first.
        if (!sideBytes_.isEmpty() && cp != sideCp_)
            DecodeSideBytes();
        sideCp_ = cp;
        sideBytes_ += char(b);
    }

    void DecodeSideBytes()
    {
        if (!sideBytes_.isEmpty()) {
            side_ += decoder_.Decode(sideBytes_, sideCp_);
            sideBytes_.clear();
        }
    }

    void EndListMark()
    {
        DecodeSideBytes();
        // Once the mark is known, listMark_ overrides \ls or \pn for this paragraph in
        // FinishParagraph.
        if (IsBulletMark(side_)) {
            listMark_ = ListMark::Bullet;
        } else {
            // The editor has bullets only: a number stays as the item's text.
            listMark_ = ListMark::Number;
            QString mark = side_;
            while (mark.startsWith(QLatin1Char(' ')))
                mark.remove(0, 1); // the room some writers leave before the number
            // A number mark such as "1." goes in as the item's first text.
            for (const QChar ch : mark)
                AppendChar(ch.unicode());
        }
        side_.clear();
    }

    // HYPERLINK "target" [switches]: the result's text links to the target.
    void EndFieldInstruction()
    {
        DecodeSideBytes();
        const std::optional<QString> target = HyperlinkTarget(side_);
        side_.clear();
        // Top is the group around the instruction, as CloseGroup has already popped it; a result
        // group opened next copies the href, which ends when that field group closes.
        if (target)
            Top().chr.href = *target;
    }

    // ---- tables ----

    void FontChar(char16_t c)
    {
        DecodeFontBytes();
        fontName_ += QChar(c);
    }

    void FontByte(uchar b)
    {
        // Font-name bytes wait until the next plain character or the entry's end, so a multi-byte
        // name decodes whole.
        fontBytes_ += char(b);
    }

    int FontCodePage(const Font& f) const
    {
        // \cpg wins over \fcharset, which wins over the document's code page.
        if (f.codePage > 0)
            return f.codePage;
        return f.charset >= 0 ? CharsetCodePage(f.charset, ansiCp_) : ansiCp_;
    }

    void DecodeFontBytes()
    {
        if (!fontBytes_.isEmpty()) {
            fontName_ += decoder_.Decode(fontBytes_, FontCodePage(font_));
            fontBytes_.clear();
        }
    }

    void CommitFont()
    {
        DecodeFontBytes();
        if (fontOpen_) {
            font_.name = fontName_.trimmed();
            // A repeated font number replaces the earlier entry.
            tables_.fonts.insert(fontNum_, font_);
        }
        fontOpen_ = false;
        fontName_.clear();
        font_ = Font{};
    }

    void CommitColour()
    {
        // An entry with no colour word, such as the leading ';' for the automatic colour, is
        // stored as nullopt so later positions still match \cf numbers.
        tables_.colours.push_back(colourSet_ ? std::optional<QColor>(colour_) : std::nullopt);
        colour_ = QColor(0, 0, 0);
        colourSet_ = false;
    }

    // ---- text ----

    int TextCodePage()
    {
        // -1 means the default font; a font missing from the table reads in the document's code
        // page.
        const int num = Top().chr.font < 0 ? tables_.deff : Top().chr.font;
        const auto it = tables_.fonts.constFind(num);
        return it == tables_.fonts.constEnd() ? ansiCp_ : FontCodePage(*it);
    }

    // Starts the new paragraph and run that the next character, next,
    // belongs to.
    void PrepareRun(char16_t next)
    {
        if (needBlock_) {
            // The paragraph is opened with the character state of its first text.
            sink_.StartParagraph(Top().chr, tables_);
            needBlock_ = false;
        }
        paraEmpty_ = false;
        // A change in character state sends the run so far with its old state.
        if (Top().chr != runState_) {
            FlushRun();
            runState_ = Top().chr;
        }
        // A footnote's mark and its text are two words.
        if (noteGap_) {
            noteGap_ = false;
            // The space goes in only when no tab is queued and the text does not already start
            // with a space, tab or no-break space.
            if (pendingTabs_ == 0 && next != u' ' && next != u'\t' && next != 0x00A0) {
                DecodeTextBytes();
                run_ += QLatin1Char(' ');
            }
        }
        if (pendingTabs_ > 0) {
            DecodeTextBytes();
            // Two \cell words before the next text give two tabs.
            run_ += QString(pendingTabs_, QLatin1Char('\t'));
            pendingTabs_ = 0;
        }
    }

    // A character as written in the text: Symbol-font text is re-coded.
    void TextChar(char16_t c)
    {
        AppendChar(Top().chr.symbol && c >= 0x20 && c < 0x100 ? SymbolChar(uchar(c)) : c);
    }

    void AppendChar(char16_t c)
    {
        const CharState& s = Top().chr;
        if (s.hidden || s.deleted)
            return;
        // PrepareRun comes first, so a run break sends earlier bytes under their own state before
        // this character joins the new run.
        PrepareRun(c);
        DecodeTextBytes();
        run_ += QChar(c);
    }

    void TextByte(uchar b)
    {
        const CharState& s = Top().chr;
        if (s.hidden || s.deleted)
            return;
        if (s.symbol) {
            AppendChar(SymbolChar(b));
            return;
        }
        PrepareRun(b);
        const int cp = TextCodePage();
        if (!bytes_.isEmpty() && cp != bytesCp_)
            DecodeTextBytes();
        bytesCp_ = cp;
        bytes_ += char(b);
    }

    void DecodeTextBytes()
    {
        if (!bytes_.isEmpty()) {
            run_ += decoder_.Decode(bytes_, bytesCp_);
            bytes_.clear();
        }
    }

    void FlushRun()
    {
        DecodeTextBytes();
        if (run_.isEmpty())
            return;
        // Sanitise runs per run, just before the sink sees the text.
        Sanitise(run_);
        sink_.Text(run_, runState_, tables_);
        run_.clear();
    }

    void EndParagraph()
    {
        noteGap_ = false;
        FlushRun();
        if (needBlock_)
            sink_.StartParagraph(Top().chr, tables_); // an empty paragraph
        FinishParagraph();
        needBlock_ = true;
        paraEmpty_ = true;
        pendingTabs_ = 0;
    }

    // Gives the paragraph the properties in force at its end, as RTF does.
    void FinishParagraph()
    {
        // After the document's group has closed the stack is empty and lastPara_ is used. A mark
        // read from \listtext or \pntext decides: a bullet glyph makes a bullet, a number never
        // does; without a mark \ls or \pn decides. The mark is cleared for the next paragraph.
        const ParaState& para = stack_.empty() ? lastPara_ : Top().para;
        const bool bullet = listMark_ == ListMark::Bullet || (listMark_ == ListMark::None && para.bullet);
        listMark_ = ListMark::None;
        sink_.FinishParagraph(para, bullet);
    }

    RtfTokenizer tok_;
    bool rawBytes_;
    Sink& sink_;

    std::vector<Group> stack_;
    // Groups opened past MaxDepth and not yet closed.
    int overflow_ = 0;
    bool done_ = false;
    int skip_ = 0; // characters still to skip after \u

    int ansiCp_ = 1252;
    Tables tables_;
    Font font_;
    int fontNum_ = 0;
    bool fontOpen_ = false;
    QString fontName_;
    QByteArray fontBytes_;
    QColor colour_;
    bool colourSet_ = false;
    CodePageDecoder decoder_;

    ParaState lastPara_;
    ListMark listMark_ = ListMark::None;
    // False at the start: the first paragraph counts as already open in the sink, and
    // StartParagraph is sent only after an EndParagraph.
    bool needBlock_ = false;
    // True until text arrives in the current paragraph; \page, \sect and \column read it.
    bool paraEmpty_ = true;
    // Tabs owed by \cell words, written before the next character.
    int pendingTabs_ = 0;

    QString side_;
    QByteArray sideBytes_;
    int sideCp_ = 1252;

    std::vector<Footnote> notes_;
    qsizetype noteBegin_ = 0;
    // Counts \chftn marks in the body.
    int noteCount_ = 0;
    int noteNumber_ = 0;
    bool replaying_ = false;
    bool noteGap_ = false; // a footnote's mark was just written
    bool afterStar_ = false; // the current word came right after \*

    CharState runState_;
    QString run_;
    QByteArray bytes_;
    int bytesCp_ = 1252;
};

} // namespace

bool LooksLikeRtf(QStringView text, qsizetype* start)
{
    qsizetype i = 0;
    // Leading whitespace and byte order marks are skipped; start receives the offset of the first
    // other character, whether or not {\rtf follows.
    while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF)))
        ++i;
    *start = i;
    return text.mid(i).startsWith(u"{\\rtf");
}

void Parse(QStringView in, bool rawBytes, Sink& sink)
{
    // A fresh Parser per call, so no state carries over between documents.
    Parser(in, rawBytes, sink).Run();
}

} // namespace tivomar::rtf
