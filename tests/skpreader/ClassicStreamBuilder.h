#pragma once

// Writes small classic-container models (the SketchUp 2015 layout, without
// persistent ids) for tests: the header, the version map, a model camera and
// the walked part from the material manager to the root relationships,
// numbering the store map as the application's writer does.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skptest {

class ClassicStreamBuilder {
 public:
  // Writes everything up to and including the model camera; moreClasses
  // join the version map.
  explicit ClassicStreamBuilder(
      std::u16string_view version = u"{15.0.0}",
      const std::vector<std::pair<std::u16string, std::uint32_t>>& moreClasses = {}) {
    Text(u"SketchUp Model");
    Text(version);
    for (int i = 0; i < 16; ++i) {
      U8(static_cast<std::uint8_t>(i));
    }
    Text(u"");
    U32(0x12345678);
    NewObject("CVersionMap");
    for (const auto& [name, schema] : std::vector<std::pair<std::u16string, std::uint32_t>>{
             {u"CEntity", 3}, {u"CLayer", 2}, {u"CMaterial", 12}, {u"CFace", 3}}) {
      Text(name);
      U32(schema);
    }
    for (const auto& [name, schema] : moreClasses) {
      Text(name);
      U32(schema);
    }
    Text(u"End-Of-Version-Map");
    U32(0);
    U32(1);  // a header word of the region the reader does not walk
    NewObject("CCamera");
    Camera({0, -100, 50}, {0, 0, 0});
  }

  const std::vector<std::byte>& Bytes() const { return m_bytes; }
  std::size_t Size() const { return m_bytes.size(); }
  std::uint32_t NextSlot() const { return m_nextSlot; }

  void U8(std::uint8_t value) { m_bytes.push_back(static_cast<std::byte>(value)); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFF));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void F64(double value) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    U32(static_cast<std::uint32_t>(bits & 0xFFFFFFFFU));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, std::byte{0}); }
  void Text(std::u16string_view text) {
    U8(0xFF);
    U8(0xFE);
    U8(0xFF);
    if (text.size() < 0xFF) {
      U8(static_cast<std::uint8_t>(text.size()));
    } else {
      U8(0xFF);
      U16(static_cast<std::uint16_t>(text.size()));
    }
    for (char16_t unit : text) {
      U16(static_cast<std::uint16_t>(unit));
    }
  }

  // A new object of className: the class record on first use, a class
  // reference afterwards (escaped above 0x7FFE). Returns the object's slot.
  std::uint32_t NewObject(std::string_view className) {
    const std::string name(className);
    if (auto found = m_classes.find(name); found != m_classes.end()) {
      if (found->second < 0x7FFF) {
        U16(static_cast<std::uint16_t>(0x8000 | found->second));
      } else {
        U16(0x7FFF);
        U32(0x80000000U | found->second);
      }
    } else {
      U16(0xFFFF);
      U16(1);
      U16(static_cast<std::uint16_t>(name.size()));
      for (char c : name) {
        U8(static_cast<std::uint8_t>(c));
      }
      m_classes[name] = m_nextSlot++;
    }
    return m_nextSlot++;
  }
  void Reference(std::uint32_t slot) {
    if (slot < 0x7FFF) {
      U16(static_cast<std::uint16_t>(slot));
    } else {
      U16(0x7FFF);
      U32(slot);
    }
  }
  void Null() { U16(0); }

  void Camera(const std::vector<double>& eye, const std::vector<double>& target) {
    for (double v : eye) {
      F64(v);
    }
    for (double v : target) {
      F64(v);
    }
    F64(0);
    F64(0);
    F64(1);
    F64(1.0);
    F64(1000.0);
    U8(1);
    F64(35.0);
    F64(133.0);
    Zeros(32);
    U16(1);
    Text(u"");
    Zeros(33);
  }

  // Material and layer bodies after their tags.
  void MaterialBody(std::u16string_view name, std::uint32_t rgba) {
    Null();  // attributes
    Text(name);
    U8(0);  // no texture
    U8(0);
    U32(rgba);
    Text(u"");
    U32(0);
    U32(0);
    F64(0.25);
    U8(1);  // uses transparency
  }
  void LayerBody(std::u16string_view name, bool isHidden) {
    Null();
    Text(name);
    U8(isHidden ? 1 : 0);
    Null();
    Text(std::u16string(u"Layer_") + std::u16string(name));
    U8(0);
    U8(1);
    U32(0xFF545454);
    Text(u"");
    Zeros(21);
  }
  // Drawing element: material pointer, hidden flag, flags, layer pointer.
  void DrawingElement(std::uint32_t materialSlot, bool isHidden, std::uint32_t layerSlot) {
    Reference(materialSlot);
    U8(isHidden ? 1 : 0);
    U8(1);
    U8(1);
    Zeros(3);
    Reference(layerSlot);
  }
  std::uint32_t Vertex(double x, double y, double z) {
    const std::uint32_t slot = NewObject("CVertex");
    Null();
    F64(x);
    F64(y);
    F64(z);
    return slot;
  }
  // A new edge between two vertices, each a new object or a reference.
  std::uint32_t Edge(const std::vector<double>& start, std::uint32_t startSlot,
                     const std::vector<double>& end, std::uint32_t endSlot, std::uint32_t* newStart,
                     std::uint32_t* newEnd) {
    const std::uint32_t slot = NewObject("CEdge");
    Null();
    DrawingElement(0, false, 0);
    *newStart =
        startSlot != 0 ? (Reference(startSlot), startSlot) : Vertex(start[0], start[1], start[2]);
    *newEnd = endSlot != 0 ? (Reference(endSlot), endSlot) : Vertex(end[0], end[1], end[2]);
    Null();  // curve
    return slot;
  }
  // A face over a closed ring of points, with its edges and vertices
  // written inline. wrongLoopSlot != 0 makes the first edge use name it.
  std::uint32_t Face(const std::vector<std::vector<double>>& ring, std::uint32_t frontMaterial,
                     bool isHidden, std::uint32_t layerSlot, std::uint32_t wrongLoopSlot = 0) {
    const std::uint32_t face = NewObject("CFace");
    Null();
    DrawingElement(frontMaterial, isHidden, layerSlot);
    F64(0);
    F64(0);
    F64(1);
    F64(0);
    U32(1);
    const std::uint32_t loop = NewObject("CLoop");
    Null();
    U8(1);
    U8(1);
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      NewObject("CEdgeUse");
      Null();
      std::uint32_t start = 0;
      std::uint32_t end = 0;
      const bool isLast = i + 1 == ring.size();
      Edge(ring[i], previous, ring[(i + 1) % ring.size()], isLast ? first : 0, &start, &end);
      if (i == 0) {
        first = start;
      }
      previous = end;
      U8(0);  // forward
      Reference(i == 0 && wrongLoopSlot != 0 ? wrongLoopSlot : loop);
    }
    Null();  // end of the loop
    Null();  // back material
    return face;
  }

  // Instance or group body after its tag, with an inline or referenced
  // definition written by the caller in between.
  void InstanceStart(bool isHidden, std::uint32_t layerSlot) {
    Null();
    DrawingElement(0, isHidden, layerSlot);
  }
  void InstanceEnd(const std::vector<double>& placement13, std::u16string_view name) {
    for (double v : placement13) {
      F64(v);
    }
    Text(name);
    Zeros(16);  // GUID, from 2014
  }
  // Definition body up to its entity count; the caller writes the entities
  // and then DefinitionEnd.
  void DefinitionStart(std::uint32_t layerSlot) {
    Null();
    Zeros(20);
    U32(1);
    Reference(layerSlot);
    U16(7);  // the writer's own slot note
    U32(0);
  }
  void DefinitionEnd(std::u16string_view name) {
    U32(0);  // relationships
    U16(0);
    Zeros(16);
    Text(name);
    Text(u"");
    Text(u"");
    U32(0);
    Zeros(42);
    NewObject("CThumbnail");
    Null();
    Null();  // no camera
    Null();  // no image
  }

 private:
  std::vector<std::byte> m_bytes;
  std::map<std::string, std::uint32_t> m_classes;
  std::uint32_t m_nextSlot = 1;
};

}  // namespace skptest
