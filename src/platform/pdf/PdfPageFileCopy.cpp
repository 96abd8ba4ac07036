/*
 * Copies one page file's pages and every object they reach into the merge writer's current unit.
 * Copier::Run numbers the pages first and gives each its /Parent and inherited attributes as extra
 * entries, lists widget fields with their claimed names, writes the pages, then drains a queue of
 * objects that Ref numbered as references to them were written, so each source object is written
 * once. Serialize walks dictionaries and arrays with an explicit stack of frames instead of
 * recursion, using text_ as a shared buffer that each step clears before use. A stream's /Length
 * is a reference to a separate object written after the data, once the byte count is known.
 */
#include "platform/pdf/PdfPageFileCopy.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/pdf/PdfSyntaxText.h"

namespace qv::platform {
namespace {

using Object = QPDFObjectHandle;

struct ObjGenHash {
    std::size_t operator()(const QPDFObjGen& og) const noexcept {
        // Object numbers are shifted 20 bits left and xored with the generation, so objects
        // sharing a number but differing in generation usually hash apart.
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(og.getObj()) << 20) ^
                                          static_cast<std::uint64_t>(og.getGen()));
    }
};

// Entries an object gets in place of, or beside, its own: a page's /Parent
// and inherited attributes, a renamed field's /T, a stream's /Length.
using Extras = std::map<std::string, std::string>;

void AppendNumber(std::string& out, long long value) {
    // 24 characters hold any long long: at most 19 digits and a sign.
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

std::string Reference(int number) {
    std::string text;
    AppendNumber(text, number);
    return text + " 0 R";
}

// Passes each piece of stream data straight to the writer and counts the bytes, which become the
// stream's length; finish does nothing because the writer is not owned here.
class OutputPipeline : public Pipeline {
  public:
    explicit OutputPipeline(PdfMergeWriter& out) : Pipeline("merged PDF", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        out_.Write(data, len);
        bytes_ += len;
    }
    void finish() override {}
    std::uint64_t Bytes() const noexcept { return bytes_; }

  private:
    PdfMergeWriter& out_;
    std::uint64_t bytes_ = 0;
};

class Copier {
  public:
    Copier(PdfMergeWriter& out, PdfFieldNames& names) : out_(out), names_(names) {}

    void Run(QPDF& source, const std::vector<PdfPageTree::Page>& pages);

  private:
    // One open container on the explicit stack: a dictionary's entries are copied out when it is
    // opened, an array is read by index, and next is the position of the entry or item still to
    // write.
    struct Frame {
        Object container;
        bool dictionary = false;
        std::vector<std::pair<std::string, Object>> entries;  // a dictionary's
        int size = 0;                                         // an array's
        std::size_t next = 0;
        const Extras* extras = nullptr;
    };

    int Ref(Object object);
    void Serialize(Object top, const Extras* extras, bool toOutput);
    void Open(Object container, const Extras* extras);
    void Value(Object value);
    void Scalar(Object value);
    void WriteObject(Object object, int number);
    void ListFields(QPDF& source, const std::vector<PdfPageTree::Page>& pages);

    PdfMergeWriter& out_;
    PdfFieldNames& names_;
    // Source object to new number; 0 marks one written as null. Pages are entered by Run before
    // anything else, so Ref finds their numbers here.
    std::unordered_map<QPDFObjGen, int, ObjGenHash> numbers_;
    // Objects numbered but not yet written, in the order first referenced.
    std::deque<std::pair<Object, int>> queue_;
    // Extra entries per new object number, as ready PDF text keyed by name.
    std::unordered_map<int, Extras> extras_;
    std::vector<Frame> stack_;
    std::string text_;
};

// The new number of an indirect object, which is queued to be written; 0
// (written as null) for a page or page-tree node that is not one of the
// pages being copied, which would drag in another page tree.
int Copier::Ref(Object object) {
    auto og = object.getObjGen();
    if (auto it = numbers_.find(og); it != numbers_.end()) return it->second;
    int number = 0;
    // Any page, page-tree node or catalogue not already in numbers_ maps to 0 and is never queued;
    // the pages being copied were entered by Run, so they are found above and keep their numbers.
    if (!(object.isDictionaryOfType("/Page") || object.isDictionaryOfType("/Pages") ||
          object.isDictionaryOfType("/Catalog"))) {
        number = out_.NewObject();
        queue_.emplace_back(object, number);
    }
    numbers_.emplace(og, number);
    return number;
}

void Copier::Open(Object container, const Extras* extras) {
    Frame frame;
    frame.container = container;
    frame.extras = extras;
    if (container.isDictionary()) {
        frame.dictionary = true;
        text_ += "<<";
        // Keys the extras supply are dropped here and written when the dictionary closes, so each
        // key appears once: a page's own /Parent gives way to the new tree node.
        for (auto& [key, value] : container.getDictAsMap())
            if (extras == nullptr || extras->count(key) == 0)
                frame.entries.emplace_back(key, std::move(value));
    } else {
        text_ += '[';
        frame.size = container.getArrayNItems();
    }
    stack_.push_back(std::move(frame));
}

void Copier::Value(Object value) {
    // Indirect values are always written as a reference (or null), never inline; that keeps shared
    // objects single and lets cycles end, since each is queued once.
    if (value.isIndirect()) {
        int number = Ref(value);
        text_ += number != 0 ? Reference(number) : "null";
        return;
    }
    if (value.isArray() || value.isDictionary()) {
        Open(value, nullptr);
        return;
    }
    Scalar(value);
}

void Copier::Scalar(Object value) {
    switch (value.getTypeCode()) {
        case ::ot_name:
            PdfSyntaxText::AppendName(text_, value.getName());
            return;
        case ::ot_string:
            text_ += value.unparse();
            return;
        case ::ot_integer:
            AppendNumber(text_, value.getIntValue());
            return;
        case ::ot_real:
            text_ += value.getRealValue();
            return;
        case ::ot_boolean:
            text_ += value.getBoolValue() ? "true" : "false";
            return;
        // Null and any other type code are written as null.
        default:
            text_ += "null";
            return;
    }
}

// Writes top's contents (not a reference to it) into text_, passing text_
// on to the output as it grows when toOutput.
void Copier::Serialize(Object top, const Extras* extras, bool toOutput) {
    // A scalar top, such as an inherited /Rotate value, is written at once and leaves the stack
    // empty.
    if (top.isDictionary() || top.isArray()) {
        Open(top, extras);
    } else {
        Scalar(top);
    }
    while (!stack_.empty()) {
        // With toOutput, text_ goes out each time it reaches 65536 bytes, so a huge array is never
        // held whole; without it, text_ must keep the full value for the caller.
        if (toOutput && text_.size() >= (1u << 16)) {
            out_.Write(text_);
            text_.clear();
        }
        auto& frame = stack_.back();
        if (frame.dictionary) {
            if (frame.next < frame.entries.size()) {
                auto& [key, value] = frame.entries[frame.next++];
                text_ += ' ';
                PdfSyntaxText::AppendName(text_, key);
                text_ += ' ';
                Value(value);  // may push a frame: frame is not used after this
                continue;
            }
            // Extras follow the container's own entries and are already PDF text, so they are
            // appended as they stand.
            if (frame.extras != nullptr)
                for (const auto& [key, text] : *frame.extras) {
                    text_ += ' ';
                    PdfSyntaxText::AppendName(text_, key);
                    text_ += ' ';
                    text_ += text;
                }
            text_ += " >>";
        } else {
            if (frame.next < static_cast<std::size_t>(frame.size)) {
                auto item = frame.container.getArrayItem(static_cast<int>(frame.next++));
                // next was just incremented, so a value above 1 means this is not the first item
                // and needs a separating space.
                if (frame.next > 1) text_ += ' ';
                Value(item);
                continue;
            }
            text_ += ']';
        }
        stack_.pop_back();
    }
}

void Copier::WriteObject(Object object, int number) {
    auto found = extras_.find(number);
    const Extras* extras = found != extras_.end() ? &found->second : nullptr;
    out_.BeginObject(number);
    text_.clear();
    if (object.isStream()) {
        // The data's length is known once it is copied: it goes in an
        // object of its own, written after the stream.
        Extras streamExtras = extras != nullptr ? *extras : Extras{};
        const int length = out_.NewObject();
        streamExtras["/Length"] = Reference(length);
        Serialize(object.getDict(), &streamExtras, true);
        text_ += "\nstream\n";
        out_.Write(text_);
        text_.clear();
        OutputPipeline data(out_);
        bool filtered = false;
        // No decoding is requested, so the data is copied as stored and the dictionary's /Filter,
        // copied unchanged, still describes it.
        if (!object.pipeStreamData(&data, &filtered, 0, qpdf_dl_none, true, false))
            throw std::runtime_error("stream data unreadable");
        out_.Write("\nendstream");
        out_.EndObject();
        out_.BeginObject(length);
        AppendNumber(text_, static_cast<long long>(data.Bytes()));
        out_.Write(text_);
        text_.clear();
        out_.EndObject();
        return;
    }
    Serialize(object, extras, true);
    out_.Write(text_);
    text_.clear();
    out_.EndObject();
}

// Widget annotations' top-level fields go into the merged form, each under
// a name no earlier field has.
void Copier::ListFields(QPDF& source, const std::vector<PdfPageTree::Page>& pages) {
    auto form = source.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    auto formDa = form.getKey("/DA");
    // The first form's default resources become the merged form's: the
    // fonts its fields' /DA name.
    auto resources = form.getKey("/DR");
    // Only the first kept form supplies /DR: an indirect one becomes a reference (and is queued),
    // a direct one is rendered into text_ without reaching the output.
    if (!out_.HasFormResources() && resources.isDictionary()) {
        text_.clear();
        if (resources.isIndirect()) {
            const int number = Ref(resources);
            if (number != 0) text_ = Reference(number);
        } else {
            Serialize(resources, nullptr, false);
        }
        if (!text_.empty()) out_.SetFormResources(text_);
        text_.clear();
    }
    // A field reached through several widgets is listed once.
    std::unordered_set<QPDFObjGen, ObjGenHash> listed;
    for (auto page : pages) {
        auto annots = page.object.getKey("/Annots");
        if (!annots.isArray()) continue;
        const int count = annots.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            auto field = annots.getArrayItem(i);
            if (!field.isDictionary() || !field.getKey("/Subtype").isNameAndEquals("/Widget"))
                continue;
            std::unordered_set<QPDFObjGen, ObjGenHash> climbed;
            // Climbs /Parent to the top-level field; climbed stops the climb at a cycle, and a
            // direct or non-dictionary parent ends it too.
            for (auto parent = field.getKey("/Parent");
                 parent.isDictionary() && parent.isIndirect() &&
                 climbed.insert(parent.getObjGen()).second;
                 parent = field.getKey("/Parent"))
                field = parent;
            // Only indirect fields can be referenced from the merged form's field list.
            if (!field.isIndirect() || !listed.insert(field.getObjGen()).second) continue;
            const int number = Ref(field);
            if (number == 0) continue;
            out_.AddField(number);
            auto name = field.getKey("/T");
            if (name.isString()) {
                auto text = name.getStringValue();
                // When Claim hands back another name, the field is written with that /T in place
                // of its own.
                auto claimed = names_.Claim(text);
                if (claimed != text) extras_[number]["/T"] = PdfSyntaxText::String(claimed);
            }
            // A field without its own /DA is given its source form's, which the merged form does
            // not carry.
            if (formDa.isString() && !field.hasKey("/DA"))
                extras_[number]["/DA"] = PdfSyntaxText::String(formDa.getStringValue());
        }
    }
}

void Copier::Run(QPDF& source, const std::vector<PdfPageTree::Page>& pages) {
    // The node number is taken before the pages, so each page's /Parent can refer to it.
    const int node = out_.UnitPagesNode();
    std::vector<int> numbers;
    for (auto page : pages) {
        // A page the tree lists twice is written twice, as qpdf copies it.
        auto [it, added] = numbers_.emplace(page.object.getObjGen(), 0);
        int number = out_.NewObject();
        // A repeated page gets a new number, but numbers_ keeps the first, so references elsewhere
        // reach the first copy.
        if (added) it->second = number;
        numbers.push_back(number);
        out_.AddPage(number);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto& extras = extras_[numbers[i]];
        extras["/Parent"] = Reference(node);
        for (std::size_t k = 0; k < PdfPageTree::kInherited.size(); ++k) {
            auto value = pages[i].inherited[k];
            // An uninitialized slot means nothing was inherited for that attribute.
            if (!value.isInitialized()) continue;
            text_.clear();
            if (value.isIndirect()) {
                int number = Ref(value);
                text_ = number != 0 ? Reference(number) : "null";
            } else {
                Serialize(value, nullptr, false);
            }
            // Through Open, this entry replaces a page's own entry of the same name.
            extras[std::string(PdfPageTree::kInherited[k])] = text_;
        }
    }
    text_.clear();
    // Runs before any object is written, so the fields' /T and /DA extras are in place when the
    // queue reaches them.
    ListFields(source, pages);
    for (std::size_t i = 0; i < pages.size(); ++i) WriteObject(Object(pages[i].object), numbers[i]);
    // Writing an object can queue more, so the loop ends only when no new object was found.
    while (!queue_.empty()) {
        auto [object, number] = std::move(queue_.front());
        queue_.pop_front();
        WriteObject(object, number);
    }
}

}  // namespace

void PdfPageFileCopy::Append(QPDF& source, const std::vector<PdfPageTree::Page>& pages,
                             PdfMergeWriter& out, PdfFieldNames& names) {
    // A fresh Copier per call keeps numbering, queue and extras to this one page file.
    Copier(out, names).Run(source, pages);
}

}  // namespace qv::platform
