/*
 * A 3D string node gets its text from the CVelmarChar3D children and its style from a
 * CVelmarString3DInfo that it refers to by ID. Data members are its own two, then the info's
 * three, delegated. Read also accepts the older layout, where the style was stored inline and is
 * moved onto the info. SetInfo keeps the info's users in step and gives strings outside the main
 * document their own info. Two process-wide maps record copies made by CreateCopy and
 * ImportReferences.
 */
#include "scene/text3d/CVelmarString3D.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"
#include "scene/text3d/CVelmarChar3D.h"
#include "scene/text3d/CVelmarFont.h"
#include "scene/text3d/CVelmarString3DInfo.h"

#include <map>
#include <unordered_map>

namespace Velmar {

namespace {

constexpr int kVersionStyleInInfo = 10009;
constexpr int kVersionInlineJustification = 10007;
constexpr int kOwnMembers = 2;

// Copies made by CreateCopy (source string ID to copy ID) and infos copied by ImportReferences,
// kept for the whole process.
std::map<CVelmarID, CVelmarID>& CopiedStrings() {
  // Keyed by source ID; a later copy of the same string replaces the earlier entry.
  static auto* const kMap = new std::map<CVelmarID, CVelmarID>();
  return *kMap;
}

std::unordered_map<const CVelmarString3DInfo*, CVelmarString3DInfo*>& ImportedInfos() {
  static auto* const kMap =
      new std::unordered_map<const CVelmarString3DInfo*, CVelmarString3DInfo*>();
  return *kMap;
}

}  // namespace

void* CVelmarString3D::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                     bool flag) {
  if (index == kDataMembersCountRequest) {
    // The count is 5 whether or not an info resolves.
    SetDataMembersCount(kOwnMembers + kString3DInfoMembers);
    return nullptr;
  }
  // Index 0 and negative indices go to the entity.
  if (index <= 0) {
    return CVelmarEntity::GetDataMember(index, typeCode, memberName, flag);
  }
  if (index == 1) {
    // With `flag` the text is left as the caller has set it; without, it is rebuilt from the
    // characters before its address is returned.
    if (flag) {
      SetText(m_text);
    } else {
      RebuildText();
    }
    typeCode = kDataMemberString;
    memberName = "String";
    return &m_text;
  }
  // Passes the own-member count 2 and an info that may be null.
  return GetDelegatedDataMember(index, kOwnMembers, GetInfo(), typeCode, memberName, flag);
}

bool CVelmarString3D::Write(CVelmarStream& stream) {
  return CVelmarSceneNode::Write(stream) && stream.WriteInt(m_code) && WriteID(stream, m_info);
}

bool CVelmarString3D::Read(CVelmarStream& stream) {
  if (!CVelmarSceneNode::Read(stream)) {
    return false;
  }
  // Old data has the style before the code and info ID, so ReadInlineStyle reads all of them.
  if (!IsReadVersionAtLeast(kVersionStyleInInfo)) {
    return ReadInlineStyle(stream);
  }
  return stream.ReadInt(m_code) && ReadID(stream, m_info);
}

bool CVelmarString3D::ReadInlineStyle(CVelmarStream& stream) {
  CVelmarFont font;
  double factor = 1.0;
  double depth = 0.2;
  // Stays false for data older than version 10007, which has no justification.
  bool leftJustified = false;
  if (!font.Read(stream) || !stream.ReadDouble(factor) || !stream.ReadDouble(depth) ||
      !stream.ReadInt(m_code)) {
    return false;
  }
  if (IsReadVersionAtLeast(kVersionInlineJustification) && !stream.ReadBool(leftJustified)) {
    return false;
  }
  if (!ReadID(stream, m_info)) {
    return false;
  }
  // The style reaches the info only if the ID resolves when this string is read; otherwise it is
  // dropped. SetDepth stores a depth of 0 or less as 0.01.
  if (CVelmarString3DInfo* info = GetInfo()) {
    info->GetFont() = font;
    info->SetFactor(factor);
    info->SetDepth(depth);
    info->SetLeftJustified(leftJustified);
  }
  return true;
}

CVelmarSceneNode* CVelmarString3D::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarString3D* copy = CreateString3D(document);
  // In a document other than the main one, SetInfo may swap a main-document info for a copy.
  copy->SetInfo(GetInfo());
  copy->m_code = m_code;
  copy->SetName(GetName());
  CopiedStrings()[GetID()] = copy->GetID();
  return copy;
}

void CVelmarString3D::ImportReferences(CVelmarDocument* document, int kindMask) {
  CVelmarString3DInfo* info = GetInfo();
  // Nothing happens without the info bit or when the info does not resolve.
  if ((kindMask & kKindString3DInfo) == 0 || info == nullptr) {
    return;
  }
  auto& imported = ImportedInfos();
  auto found = imported.find(info);
  if (found == imported.end()) {
    // Strings sharing an info keep sharing its single copy.
    found = imported.emplace(info, info->CopyInto(document)).first;
  }
  SetInfo(found->second);
}

void CVelmarString3D::RebuildText() {
  m_text = CVelmarString();
  std::vector<CVelmarSceneNode*> children;
  GetChildren(children);
  const CVelmarID self = GetID();
  // The map orders characters by index, e.g. indices 2, 0, 1 holding 'c', 'a', 'b' give "abc";
  // gaps are skipped, so indices 0 and 5 give two characters.
  std::map<std::int32_t, const CVelmarChar3D*> ordered;
  for (CVelmarSceneNode* child : children) {
    const auto* character = dynamic_cast<const CVelmarChar3D*>(child);
    // Children that point at another string are left out.
    if (character != nullptr && !character->IsDeleted() && character->GetStringID() == self) {
      ordered[character->GetIndex()] = character;
    }
  }
  std::u16string text;
  for (const auto& [index, character] : ordered) {
    text.push_back(character->GetCharacter());
  }
  m_text = CVelmarString(text);
}

void CVelmarString3D::SetInfo(CVelmarString3DInfo* info) {
  if (CVelmarString3DInfo* old = GetInfo()) {
    old->RemoveUser(this);
  }
  if (info == nullptr) {
    m_info.Reset();
  } else {
    CVelmarDocument* main = CVelmarContext::Instance().GetMainDocument();
    CVelmarDocument* own = GetDocument();
    // Infos of the main document are shared templates; another document gets its own copy.
    if (own != nullptr && own != main && info->GetDocument() == main) {
      // No record of earlier copies is consulted, so each such call makes a fresh copy.
      info = info->CopyInto(own);
    }
    info->AddUser(this);
    m_info = info->GetID();
  }
  // The reference is marked active whether it was set or reset.
  m_info.SetInactive(false);
}

CVelmarString3DInfo* CVelmarString3D::GetInfo() const {
  return m_info.ResolveAs<CVelmarString3DInfo>();
}

CVelmarString3D* CreateString3D(CVelmarDocument* document) {
  auto* string = new CVelmarString3D();
  string->SetNodeKind(1);
  string->AddToDocument(document);
  return string;
}

}  // namespace Velmar
