#include "convert/CVelmarCommandLineParser.h"

#include "scene/CVelmarString.h"

#include <algorithm>

namespace Velmar {

namespace {

// Arguments are split in UTF-16 code units, so that a cluster "-éx" names the options "é" and "x"
// and messages quote whole characters.
std::u16string Wide(const std::string& text) {
  return CVelmarString(text).GetText();
}

std::string Narrow(const std::u16string& text) {
  return CVelmarString(text).ToNarrow();
}

}  // namespace

void CVelmarCommandLineParser::AddOption(const Option& option) {
  m_options.push_back(option);
  std::vector<std::u16string> names;
  for (const std::string& name : option.names) {
    names.push_back(Wide(name));
  }
  m_names.push_back(std::move(names));
}

void CVelmarCommandLineParser::AddOptions(const std::vector<Option>& options) {
  for (const Option& option : options) {
    AddOption(option);
  }
}

int CVelmarCommandLineParser::Find(const std::u16string& name) const {
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (std::find(m_names[i].begin(), m_names[i].end(), name) != m_names[i].end()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool CVelmarCommandLineParser::Found(const std::u16string& name) {
  const int index = Find(name);
  if (index < 0) {
    m_unknown.push_back(name);
    return false;
  }
  m_found.push_back(index);
  return true;
}

// The value of a known option from "=VALUE" in its argument or else the next argument (an
// optional value only from "=VALUE"); a flag may not have "=VALUE". False, with the error text
// set, when that fails.
bool CVelmarCommandLineParser::TakeValue(const std::u16string& name, const std::u16string& argument,
                                         const std::vector<std::u16string>& all,
                                         std::size_t& index) {
  const int option = Find(name);
  if (option < 0) {
    return true;
  }
  const auto assign = argument.find(u'=');
  const Option& declared = m_options[static_cast<std::size_t>(option)];
  if (!declared.valueName.empty() &&
      (assign != std::u16string::npos || !declared.isValueOptional)) {
    if (assign == std::u16string::npos) {
      ++index;
      if (index == all.size()) {
        m_errorText = "Missing value after '" + Narrow(argument) + "'.";
        return false;
      }
      m_values[static_cast<std::size_t>(option)].push_back(all[index]);
    } else {
      m_values[static_cast<std::size_t>(option)].push_back(argument.substr(assign + 1));
    }
  } else if (assign != std::u16string::npos) {
    m_errorText = "Unexpected value after '" + Narrow(argument.substr(0, assign)) + "'.";
    return false;
  }
  return true;
}

bool CVelmarCommandLineParser::Parse(const std::vector<std::string>& arguments) {
  m_found.clear();
  m_values.assign(m_options.size(), {});
  m_unknown.clear();
  m_positional.clear();
  m_errorText.clear();
  std::vector<std::u16string> all;
  for (const std::string& argument : arguments) {
    all.push_back(Wide(argument));
  }
  bool hasFailed = false;
  bool isPositionalOnly = false;
  for (std::size_t index = 1; index < all.size(); ++index) {
    const std::u16string argument = all[index];
    if (isPositionalOnly) {
      m_positional.push_back(Narrow(argument));
    } else if (argument.starts_with(u"--")) {
      if (argument.size() == 2) {
        isPositionalOnly = true;
        continue;
      }
      const std::u16string name = argument.substr(2, argument.find(u'=', 2) - 2);
      if (!Found(name) || !TakeValue(name, argument, all, index)) {
        hasFailed = true;
      }
    } else if (argument.starts_with(u'-')) {
      if (argument.size() == 1) {
        m_positional.push_back(Narrow(argument));
        continue;
      }
      // A cluster of one-letter options; one that takes a value takes the rest of the argument
      // (after an optional "="), or else the next argument.
      std::u16string name;
      bool hasValue = false;
      for (std::size_t at = 1; at < argument.size(); ++at) {
        name = argument.substr(at, 1);
        if (!Found(name)) {
          hasFailed = true;
          continue;
        }
        const auto option = static_cast<std::size_t>(Find(name));
        if (!m_options[option].valueName.empty() && !m_options[option].isValueOptional) {
          if (at + 1 < argument.size()) {
            if (argument[at + 1] == u'=') {
              ++at;
            }
            m_values[option].push_back(argument.substr(at + 1));
            hasValue = true;
          }
          break;
        }
        if (at + 1 < argument.size() && argument[at + 1] == u'=') {
          break;
        }
      }
      if (!hasValue && !TakeValue(name, argument, all, index)) {
        hasFailed = true;
      }
    } else {
      m_positional.push_back(Narrow(argument));
    }
    if (index >= all.size()) {
      break;
    }
  }
  if (m_errorText.empty() && m_unknown.size() == 1) {
    m_errorText = "Unknown option '" + Narrow(m_unknown.front()) + "'.";
  } else if (m_errorText.empty() && m_unknown.size() > 1) {
    m_errorText = "Unknown options: ";
    for (std::size_t i = 0; i < m_unknown.size(); ++i) {
      m_errorText += (i == 0 ? "" : ", ") + Narrow(m_unknown[i]);
    }
    m_errorText += ".";
  }
  return !hasFailed;
}

bool CVelmarCommandLineParser::IsSet(const std::string& name) const {
  const int option = Find(Wide(name));
  return option >= 0 && std::find(m_found.begin(), m_found.end(), option) != m_found.end();
}

std::string CVelmarCommandLineParser::GetValue(const std::string& name) const {
  const int option = Find(Wide(name));
  if (option < 0 || m_values[static_cast<std::size_t>(option)].empty()) {
    return {};
  }
  return Narrow(m_values[static_cast<std::size_t>(option)].back());
}

}  // namespace Velmar
