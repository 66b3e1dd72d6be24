#include "fakes/FakeRegistry.h"

#include <algorithm>

namespace wisplets::testing {
namespace {

char16_t UpperAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c;
}

std::vector<std::u16string> SplitPath(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

class CFakeKey : public IRegKey {
 public:
  explicit CFakeKey(std::shared_ptr<FakeRegNode> node) : node_(std::move(node)) {}

  std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) override {
    if (node_->deleted) return nullptr;
    auto node = node_;
    for (const auto& part : SplitPath(path)) {
      auto& child = node->subkeys[part];
      if (!child) child = std::make_shared<FakeRegNode>();
      node = child;
    }
    return std::make_unique<CFakeKey>(node);
  }

  std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) override {
    if (node_->deleted) return nullptr;
    auto node = node_;
    for (const auto& part : SplitPath(path)) {
      auto it = node->subkeys.find(part);
      if (it == node->subkeys.end()) return nullptr;
      node = it->second;
    }
    return std::make_unique<CFakeKey>(node);
  }

  bool QueryValue(const std::u16string& name, RegType& type, std::vector<uint8_t>& data) override {
    if (node_->deleted) return false;
    auto it = node_->values.find(name);
    if (it == node_->values.end()) return false;
    type = it->second.first;
    data = it->second.second;
    return true;
  }

  bool SetValue(const std::u16string& name, RegType type,
                const std::vector<uint8_t>& data) override {
    if (node_->deleted) return false;
    node_->values[name] = {type, data};
    return true;
  }

  bool DeleteValue(const std::u16string& name) override {
    return !node_->deleted && node_->values.erase(name) > 0;
  }

  bool EnumValueNames(std::vector<std::u16string>& names) override {
    if (node_->deleted) return false;
    names.clear();
    for (const auto& [name, value] : node_->values) names.push_back(name);
    return true;
  }

  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) override {
    if (node_->deleted || index >= node_->subkeys.size()) return false;
    auto it = node_->subkeys.begin();
    std::advance(it, index);
    if (it->first.size() > maxNameChars) return false;
    name = it->first;
    return true;
  }

  bool DeleteSubKey(const std::u16string& path) override {
    FakeRegNode* parent = nullptr;
    auto it = FindBelow(path, parent);
    if (!parent || !it->second->subkeys.empty()) return false;
    it->second->deleted = true;
    parent->subkeys.erase(it);
    return true;
  }

  bool DeleteSubKeyTree(const std::u16string& path) override {
    FakeRegNode* parent = nullptr;
    auto it = FindBelow(path, parent);
    if (!parent) return false;
    MarkDeleted(*it->second);
    parent->subkeys.erase(it);
    return true;
  }

 private:
  using Children = std::map<std::u16string, std::shared_ptr<FakeRegNode>, NoCaseLess>;

  // The key at `path` below this one, as its parent's entry; `parent` stays null when there is
  // none. An empty path names this key itself, which is never deleted through itself.
  Children::iterator FindBelow(const std::u16string& path, FakeRegNode*& parent) const {
    parent = nullptr;
    const std::vector<std::u16string> parts = SplitPath(path);
    if (node_->deleted || parts.empty()) return Children::iterator();
    FakeRegNode* node = node_.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      auto child = node->subkeys.find(parts[i]);
      if (child == node->subkeys.end()) return Children::iterator();
      node = child->second.get();
    }
    auto found = node->subkeys.find(parts.back());
    if (found == node->subkeys.end()) return Children::iterator();
    parent = node;
    return found;
  }

  static void MarkDeleted(FakeRegNode& node) {
    node.deleted = true;
    for (auto& [name, child] : node.subkeys) MarkDeleted(*child);
  }

  std::shared_ptr<FakeRegNode> node_;
};

}  // namespace

bool NoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char16_t x, char16_t y) { return UpperAscii(x) < UpperAscii(y); });
}

std::unique_ptr<IRegKey> CFakeRegistry::OpenRoot(RegRoot) {
  if (broken) return nullptr;
  return std::make_unique<CFakeKey>(root_);
}

void CFakeRegistry::SetString(const std::u16string& path, const std::u16string& name,
                              const std::u16string& text) {
  CRegKey(OpenRoot(RegRoot::CurrentUser)).Create(path).SetString(name, text);
}

bool CFakeRegistry::GetString(const std::u16string& path, const std::u16string& name,
                              std::u16string& text) {
  return CRegKey(OpenRoot(RegRoot::CurrentUser)).Open(path).QueryString(name, text);
}

bool CFakeRegistry::KeyExists(const std::u16string& path) {
  return CRegKey(OpenRoot(RegRoot::CurrentUser)).Open(path).IsOpen();
}

}  // namespace wisplets::testing
