#include "xml/XMLDocument.h"

#include <rt/Text.h>

#include "errortrap/Trap.h"
#include "xml/modXMLParser.h"

bool XMLDocument::SaveToFile(std::string Filename) {
    QLT_TRAP(1250, "XMLDocument", "SaveToFile", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Filename));
    return false;
}

bool XMLDocument::LoadFromFile(std::string Filename) {
    QLT_TRAP(1260, "XMLDocument", "LoadFromFile", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Filename));
    return false;
}

rt::ObjPtr<XMLElements> XMLDocument::Comments() {
    QLT_TRAP(1270, "XMLDocument", "Comments", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1275, if (!mComments) mComments = rt::New<XMLElements>());
    return mComments;
}

namespace {
// The declaration most answers begin with, as the reader reads it: a processing instruction whose last
// character is its ">", dropped. It is recognised whole, without an element read only to be let go.
constexpr std::string_view kPlainDeclaration = "?xml version=\"1.0\"?>";
}  // namespace

// Each top-level item is read from the remaining text; the remaining text is a position in Source, so a
// document with many leading items is not copied once per item.
bool XMLDocument::Load(const std::string& Source) {
    rt::ObjPtr<XMLElement> e;
    size_t Start = 0;  // where the remaining text begins
    int32_t k = 0;
    bool Done = false;
    // The item read was the plain declaration: nothing was read into `e`, which stays for the next item.
    bool declaration = false;
    const std::string_view Text(Source);
    // One copy of the text for every item read from it, which the tree's names and texts point into.
    xmltext::SourceRef copy;
    const xmlpool::Bulk::Reading bulk;
    QLT_TRAP(1285, "XMLDocument", "Load",
             ::qlt::List({::qlt::Local("e", e),
                          ::qlt::Local("Text", std::string(Text.substr(std::min(Start, Text.size()))))}),
             qltDumpMembers(), QLT_PARAMS(Source));
    QLT(1290, if (Source.size() > XMLElement::MaxText) rt::Raise(rt::errOutOfMemory));
    QLT(1295, if (Source.size() < 2 || Source[0] != '<') return true);
    QLT(1300, modXMLParser::OldFormat = true);
    while (!Done) {
        QLT(1305, if (!e) e = rt::New<XMLElement>());
        QLT(1310, if (!copy.Get()) copy.Adopt(xmltext::Source::Copy(Text));
            const xmltext::Reading reading{copy.Get(), Text};
            const std::string_view rest(copy.Get()->Data(), Text.size());
            const std::string_view ahead =
                Start + 1 < rest.size() ? rest.substr(Start + 1) : std::string_view();
            declaration = ahead.starts_with(kPlainDeclaration);
            k = declaration ? static_cast<int32_t>(kPlainDeclaration.size())
                            : e->Parse(ahead, 1, 1, reading));
        QLT(1315, Start += static_cast<size_t>(k) + 1);
        QLT(
            1320,
            if (declaration || e->mTagType == 3) {
                if (!declaration) e = nullptr;
                modXMLParser::OldFormat = false;
            } else if (e->mTagType == 2) {
                Comments()->Add(e, "");
                e = nullptr;
                modXMLParser::OldFormat = false;
            } else {
                Root = e;
                Done = true;
            });
    }
    return true;
}

std::string XMLDocument::Save() {
    std::string Result;
    rt::ObjPtr<XMLElement> e;
    int32_t count = 0;
    QLT_TRAP(1350, "XMLDocument", "Save", QLT_LOCALS(e), qltDumpMembers(), QLT_NONE);
    QLT(1355, Result = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n");
    QLT(1360, count = mComments ? mComments->mItems.Count() : 0);
    for (int32_t i = 1; i <= count; ++i) {
        QLT(1365, e = mComments->mItems.At(i));
        QLT(1370, Result += e->Save());
        QLT(1375, Result += "\r\n");
    }
    QLT(1380, if (!Root) rt::Raise(rt::errObjectVariableNotSet); Result += Root->Save());
    return Result;
}

void XMLDocument::RaiseFormattedError(int32_t ErrNumber, std::string Message,
                                      const std::vector<rt::Variant>& Values) {
    QLT_NOTRAP(1400, "XMLDocument", "RaiseFormattedError");
    // From the highest placeholder down, so "%1" never eats the start of "%10".
    if (!Message.empty()) {
        for (size_t i = Values.size(); i-- > 0;) {
            std::string mark = std::to_string(i + 1);
            mark.insert(0, 1, '%');  // not "%" + text: g++ 12 warns falsely (-Wrestrict) on that
            QLT_PASS(1405, Message = rt::Replace(Message, mark, Values[i].AsString()));
        }
    }
    // The library's own name, as other programs know it, whatever its file is called on this system.
    std::string Source;
    QLT_PASS(1410, Source = "Tessity.XMLDocument");
    if (ErrNumber == 0) {
        rt::Error pending(rt::errInvalidProcedureCall, rt::ErrorText(rt::errInvalidProcedureCall));
        if (std::current_exception()) pending = qlt::CurrentError();
        pending.SetSource(Source);
        QLT_PASS(1415, throw pending);
    }
    if (!Message.empty()) QLT_PASS(1420, throw rt::Error(ErrNumber, Message, Source));
    QLT_PASS(1425, rt::Raise(ErrNumber, Source));
}

XMLDocument::XMLDocument() {
    QLT_TRAP(1450, "XMLDocument", "Class_Initialise", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1455, Root = rt::New<XMLElement>());
}

std::string XMLDocument::qltDumpMembers() const {
    QLT_NOTRAP(1470, "XMLDocument", "qltDumpMembers");
    return QLT_MEMBERS(Root, mComments);
}

const rt::ClassInfo& XMLDocument::GetClass() const {
    static const rt::ClassInfo info(
        "XMLDocument", {
                           rt::method("SaveToFile", 1, &XMLDocument::SaveToFile, {"Filename"}),
                           rt::method("LoadFromFile", 2, &XMLDocument::LoadFromFile, {"Filename"}),
                           rt::propget("Comments", 3, &XMLDocument::Comments),
                           rt::method("Load", 4, &XMLDocument::Load, {"Source"}),
                           rt::method("Save", 5, &XMLDocument::Save),
                       });
    return info;
}
