// Shared state and entity helpers of the XML reader and writer.
#pragma once
#include <cstdint>
#include <string>

#include "xml/Text.h"

namespace modXMLParser {

// Attribute values are read in the legacy form (no entities; degree sign, not sign, grave accent and
// broken bar stand for quote, "<", ">" and CR LF). Set by XMLDocument.Load.
extern constinit thread_local bool OldFormat;
// The writer's current indentation in blanks.
extern constinit thread_local int32_t Indent;

// Decodes lt, gt, amp, quot, apos (any letter case) and numeric character references; any other name
// loses its "&" and ";" and is lower-cased. Decoded text is not scanned again.
std::string RemoveEntities(std::string Source);
// RemoveEntities over text[0, size), written over it: the decoded length; npos when a name that is not plain
// ASCII made the text move to `spilled` (the whole decoded text is then there).
size_t RemoveEntitiesInPlace(char* text, size_t size, std::string& spilled);
// RemoveEntitiesInPlace for a text whose entity names are all plain ASCII, where nothing can fail and so
// no trap is needed: the decoded length, or npos, with the text untouched, for any other text. `amp` is
// where its first "&" is (`size` for none).
size_t RemoveEntitiesPlain(char* text, size_t size, size_t amp);
// RemoveEntities on a name, text or value; one that points into the reader's copy is decoded there.
void RemoveEntities(xmltext::Str& text);
// Encodes &, ", ', > and < as entities.
std::string InsertEntities(std::string Source);

// The module's variables for error reports: OldFormat, then Indent.
std::string qltDumpMembers();

}  // namespace modXMLParser
