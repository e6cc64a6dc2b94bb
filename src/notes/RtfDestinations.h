#pragma once

#include "notes/RtfKeywords.h"

#include <QString>

#include <optional>
#include <span>

namespace tivomar::rtf {

// What the text of the current group is for.
enum class Dest : uint8_t { Text, FontTable, ColourTable, Skip, ListText, FieldInst, Upr };

// Destinations whose content is not note text.
std::span<const char* const> SkippedDestinations();

// Whether a word right after \* is one the reader acts on; after any other
// word (known or not) the group is skipped.
bool KeptAfterStar(Kw kw);

// What a word processor puts before a list item: a bullet glyph, or a number
// ("1.", "a)", "iv.") that must stay visible as text.
bool IsBulletMark(const QString& mark);

// The target of a HYPERLINK field instruction ("\l" adds a place inside
// it); nothing for any other field.
std::optional<QString> HyperlinkTarget(const QString& instruction);

} // namespace tivomar::rtf
