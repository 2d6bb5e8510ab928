/*
 * Implements general material data: index-based access to its members, reset, copying, blending
 * and the stream record. Duplicate and ToGeneral both start from a default object and let Assign
 * overwrite every appearance field. Blend mixes colours and alpha through the local Mix helpers,
 * while texture and shaders are taken whole from one side. Write and Read must keep the same field
 * order.
 */
#include "geometry/CVelmarBasicGeneralMaterial.h"

#include "scene/CVelmarStream.h"

#include <array>
#include <cstdint>

namespace Velmar {

namespace {

// Linear mix: t = 0 gives a, t = 1 gives b; for a = 0.7, b = 0.1, t = 0.25 the result is 0.7 +
// 0.25 × (0.1 - 0.7) = 0.55. A t outside 0 to 1 extrapolates.
double Mix(double a, double b, double t) {
  return a + t * (b - a);
}

// Each channel, alpha included, is mixed on its own.
CVelmarColor Mix(const CVelmarColor& a, const CVelmarColor& b, double t) {
  return {Mix(a.red, b.red, t), Mix(a.green, b.green, t), Mix(a.blue, b.blue, t),
          Mix(a.alpha, b.alpha, t)};
}

}  // namespace

void* CVelmarBasicGeneralMaterial::GetDataMember(int index, int& typeCode,
                                                 CVelmarString& memberName, bool flag) {
  struct Member {
    const char* name;
    CVelmarColor* color;
  };
  // The array order fixes the member index of each colour, so reordering it renumbers members 0 to
  // 3.
  const std::array<Member, 4> colors = {{{"Ambient Color", &m_ambient},
                                         {"Diffuse Color", &m_diffuse},
                                         {"Specular Color", &m_specular},
                                         {"Emission Color", &m_emission}}};
  if (index >= 0 && index < 4) {
    const Member& member = colors[static_cast<std::size_t>(index)];
    typeCode = kDataMemberColor;
    memberName = member.name;
    return member.color;
  }
  if (index == 4) {
    typeCode = kDataMemberDouble;
    memberName = "Alpha";
    return &m_alpha;
  }
  // Any other index, negative ones included, is handed on with the own-member count and the
  // texture.
  return GetDelegatedDataMember(index, kOwnMembers, &m_texture, typeCode, memberName, flag);
}

CVelmarString CVelmarBasicGeneralMaterial::GetClassName() const {
  return "CVelmarGeneralMaterial";
}

void CVelmarBasicGeneralMaterial::Reset() {
  m_shaders.Reset();
  const CVelmarColor black{0.0, 0.0, 0.0, 1.0};
  m_ambient = black;
  m_diffuse = black;
  m_specular = black;
  m_emission = black;
  m_alpha = 1.0;
  m_texture = CVelmarTexture();
}

std::unique_ptr<CVelmarBasicMaterial> CVelmarBasicGeneralMaterial::Duplicate() const {
  auto copy = std::make_unique<CVelmarBasicGeneralMaterial>();
  copy->Assign(*this);
  return copy;
}

CVelmarBasicMaterial* CVelmarBasicGeneralMaterial::Blend(const CVelmarBasicMaterial* other,
                                                         double t, bool keepOwn) {
  // A null other casts to null as well, so it also yields null.
  const auto* general = dynamic_cast<const CVelmarBasicGeneralMaterial*>(other);
  if (general == nullptr) {
    return nullptr;
  }
  auto* blended = new CVelmarBasicGeneralMaterial();
  blended->m_ambient = Mix(m_ambient, general->m_ambient, t);
  blended->m_diffuse = Mix(m_diffuse, general->m_diffuse, t);
  blended->m_specular = Mix(m_specular, general->m_specular, t);
  blended->m_emission = Mix(m_emission, general->m_emission, t);
  blended->m_alpha = Mix(m_alpha, general->m_alpha, t);
  // Texture and shaders are not mixed; the blend takes them whole from one side.
  const CVelmarBasicGeneralMaterial& source = keepOwn ? *general : *this;
  blended->m_texture = source.m_texture;
  blended->m_shaders = source.m_shaders;
  return blended;
}

void CVelmarBasicGeneralMaterial::Assign(const CVelmarBasicGeneralMaterial& other) {
  if (&other == this) {
    return;
  }
  m_ambient = other.m_ambient;
  m_diffuse = other.m_diffuse;
  m_specular = other.m_specular;
  m_emission = other.m_emission;
  m_alpha = other.m_alpha;
  m_texture = other.m_texture;
  m_shaders = other.m_shaders;
}

std::unique_ptr<CVelmarBasicGeneralMaterial> CVelmarBasicGeneralMaterial::ToGeneral() const {
  auto copy = std::make_unique<CVelmarBasicGeneralMaterial>();
  copy->Assign(*this);
  return copy;
}

// The pushed pointer addresses this object's own texture, so a change through it changes the
// material.
void CVelmarBasicGeneralMaterial::GetTextures(std::vector<CVelmarTexture*>& textures,
                                              bool includeEmpty) {
  if (includeEmpty || !m_texture.GetFileName().IsEmpty()) {
    textures.push_back(&m_texture);
  }
}

void CVelmarBasicGeneralMaterial::SetTextureFileName(const CVelmarString& name) {
  m_texture.SetFileName(name, false);
}

bool CVelmarBasicGeneralMaterial::Write(CVelmarStream& stream) {
  // The int is a format tag that readers skip.
  return WriteColor(stream, m_ambient) && WriteColor(stream, m_diffuse) &&
         WriteColor(stream, m_specular) && WriteColor(stream, m_emission) &&
         stream.WriteDouble(m_alpha) && stream.WriteInt(1) && m_texture.Write(stream) &&
         m_shaders.Write(stream);
}

bool CVelmarBasicGeneralMaterial::Read(CVelmarStream& stream) {
  constexpr int kLastVersionWithoutShaders = 10016;
  // The tag is read only to move past it; its value is not checked.
  std::int32_t tag = 0;
  if (!ReadColor(stream, m_ambient) || !ReadColor(stream, m_diffuse) ||
      !ReadColor(stream, m_specular) || !ReadColor(stream, m_emission) ||
      !stream.ReadDouble(m_alpha) || !stream.ReadInt(tag) || !m_texture.Read(stream)) {
    return false;
  }
  // Streams of version 10016 or older have no shaders record; m_shaders then keeps whatever it
  // held before the read. A failure earlier leaves the members read so far changed.
  return !IsReadVersionAtLeast(kLastVersionWithoutShaders + 1) || m_shaders.Read(stream);
}

}  // namespace Velmar
