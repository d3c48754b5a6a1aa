// A method's own parameters (its dimension, later a mixture's composition) as
// the shared code carries them: a block of bytes in a layout the method owns
// and versions. The command line fills the block through the method, the
// checkpoint stores it and the ranks of a job receive it as bytes, the JSON
// header writes it through the method, and a resumed run compares it
// through the method. Nothing outside the method's folder names its fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorbel::run {

// Version 0 is the four bytes that format 2 of the checkpoint holds beside
// the order; a method's later layouts take later versions.
struct parameter_block {
    std::uint8_t version = 0;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const parameter_block&, const parameter_block&) = default;
};

// A method option as the command line typed it: the option's letter, its
// text, and the whole number that text reads as ("%d", within 32 bits), if
// it reads as one.
struct typed_option {
    char letter = 0;
    const char* text = nullptr;
    bool is_number = false;
    std::int32_t number = 0;
};

// The method options typed, in the order typed; a later one of a letter
// overrides an earlier one.
class typed_options {
  public:
    void add(const typed_option& o) { typed_.push_back(o); }
    // The last one typed of that letter, or null.
    const typed_option* last(char letter) const {
        for (auto it = typed_.rbegin(); it != typed_.rend(); ++it) {
            if (it->letter == letter) return &*it;
        }
        return nullptr;
    }
    // The first one typed whose letter is not among `letters`, or null.
    const typed_option* first_not_in(const char* letters) const {
        for (const typed_option& o : typed_) {
            if (std::strchr(letters, o.letter) == nullptr) return &o;
        }
        return nullptr;
    }

  private:
    std::vector<typed_option> typed_;
};

// What a method provides for its block, one function each.
struct method_parameters {
    // The letters of the method options that the method reads; the others
    // are refused before fill is called.
    const char* letters;
    // The block of a run from the options typed; an option not typed takes
    // its value from `saved` (the block of the checkpoint of this method that
    // the run resumes, or null) when that is valid, else its default. False
    // with the message lines for standard error when a value is refused.
    bool (*fill)(const typed_options& typed, const parameter_block* saved, parameter_block& out,
                 std::string& refusal);
    // Writes the method's fields into the JSON document's header, in their
    // order.
    void (*json)(const parameter_block& block, nlohmann::ordered_json& doc);
    // Why a run asking for `asked` cannot resume the checkpoint of `saved`
    // ("checkpoint is of another dimension", "checkpoint is corrupt"), or
    // empty when it can.
    std::string (*compare)(const parameter_block& saved, const parameter_block& asked);
};

}  // namespace quorbel::run
