#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Velmar {

// A decimal number (an integer or, for double, a number in the C locale's form) with blanks
// around it and a leading "+" allowed, read into value; false when text is anything else.
template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return false;
    }
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Splits a command line into options and positional arguments. "--name", "--name=VALUE",
// "--name VALUE", "-x", "-xVALUE", "-x=VALUE", "-x VALUE" and clusters of one-letter flags
// ("-ab") are options anywhere on the line; "--" makes every later argument positional, and "-"
// alone is positional. Texts are UTF-8; names and values are compared as given.
class CVelmarCommandLineParser {
 public:
  struct Option {
    std::vector<std::string> names;  // without dashes; one letter is a short name
    std::string valueName;           // empty: the option is a flag
    // The value may be left out; it is then given only as "--name=VALUE" (or "-x=VALUE").
    bool isValueOptional = false;
  };

  void AddOption(const Option& option);
  void AddOptions(const std::vector<Option>& options);

  // Parses arguments (arguments[0] is the program). False when an option is unknown, a value is
  // missing or a flag is given one; GetErrorText then says which.
  bool Parse(const std::vector<std::string>& arguments);
  const std::string& GetErrorText() const { return m_errorText; }

  // Whether an option with this name, under any of its names, was given.
  bool IsSet(const std::string& name) const;
  // The value given last to the option with this name; empty when none was given.
  std::string GetValue(const std::string& name) const;
  const std::vector<std::string>& GetPositionalArguments() const { return m_positional; }

 private:
  // The index of the option with this name; -1 when there is none.
  int Find(const std::u16string& name) const;
  // Notes the option as given, or as unknown; whether it is known.
  bool Found(const std::u16string& name);
  // index: the argument being read; moves on to the next one when that is the value.
  bool TakeValue(const std::u16string& name, const std::u16string& argument,
                 const std::vector<std::u16string>& all, std::size_t& index);

  std::vector<Option> m_options;
  std::vector<std::vector<std::u16string>> m_names;  // per option, as UTF-16
  std::vector<int> m_found;                          // option indices in the order given
  std::vector<std::vector<std::u16string>> m_values;
  std::vector<std::u16string> m_unknown;
  std::vector<std::string> m_positional;
  std::string m_errorText;
};

}  // namespace Velmar
