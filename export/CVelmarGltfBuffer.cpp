#include "export/CVelmarGltfBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "geometry/CVelmarBasicTable.h"

namespace Velmar::gltf {

namespace {

// One writer pass over a primitive's polygons: triangles as three local vertex numbers in the
// order that runs counter-clockwise around the (corrected) normal, segments as two.
class PrimitiveWalk {
 public:
  explicit PrimitiveWalk(const Scene::Primitive& primitive) : m_primitive(primitive) {}

  std::uint32_t Local(std::int32_t index) const {
    if (m_primitive.isDense) {
      return static_cast<std::uint32_t>(index);
    }
    const auto found = std::lower_bound(m_primitive.used.begin(), m_primitive.used.end(), index);
    return static_cast<std::uint32_t>(found - m_primitive.used.begin());
  }

  template <typename Emit>
  void ForEachElement(Emit emit) const {
    const CVelmarPolygonsTable& polygons = *m_primitive.polygons;
    const bool quadsSplit = polygons.AreQuadsSplit();
    std::vector<std::int32_t> corners;
    m_primitive.ForEachPolygon([&](std::uint32_t p) {
      const CVelmarIndexList& indices = polygons.GetPolygon(p)->indices;
      if (m_primitive.isLines) {
        if (indices.size() == 2) {
          const std::uint32_t segment[2] = {Local(indices[0]), Local(indices[1])};
          emit(segment, 2);
        }
        return;
      }
      if (indices.size() < 3) {
        return;
      }
      // A split quad is followed by its second triangle: only its first is taken from it.
      const std::size_t n = quadsSplit && indices.size() == 4 ? 3 : indices.size();
      corners.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n));
      if (!KeepsWinding(corners)) {
        std::reverse(corners.begin(), corners.end());
      }
      for (std::size_t k = 1; k + 1 < n; ++k) {
        const std::uint32_t triangle[3] = {Local(corners[0]), Local(corners[k]),
                                           Local(corners[k + 1])};
        emit(triangle, 3);
      }
    });
  }

  // Elements ForEachElement gives, counted without walking the corners.
  std::uint64_t CountElements() const {
    const CVelmarPolygonsTable& polygons = *m_primitive.polygons;
    const bool quadsSplit = polygons.AreQuadsSplit();
    std::uint64_t elements = 0;
    m_primitive.ForEachPolygon([&](std::uint32_t p) {
      const std::size_t n = polygons.GetPolygon(p)->indices.size();
      if (m_primitive.isLines) {
        elements += n == 2 ? 1 : 0;
      } else if (n >= 3) {
        elements += quadsSplit && n == 4 ? 1 : n - 2;
      }
    });
    return elements;
  }

 private:
  bool KeepsWinding(const std::vector<std::int32_t>& corners) const {
    if (m_primitive.normals == nullptr) {
      return true;
    }
    const CVelmarPoint3 a = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[0]));
    const CVelmarPoint3 b = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[1]));
    const CVelmarPoint3 c = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[2]));
    const CVelmarPoint3 normal = m_primitive.normals->GetPoint(static_cast<unsigned>(corners[0]));
    const double dot = WindingAgainst(a, b, c, normal);
    return m_primitive.flipsNormals ? !(dot > 0.0) : !(dot < 0.0);
  }

  const Scene::Primitive& m_primitive;
};

// Streams the buffer's content in the order LayOut placed it.
class BufferWriter {
 public:
  BufferWriter(CVelmarOutputFile& file, const Scene& scene) : m_file(file), m_scene(scene) {}

  void WriteGeometry() {
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      for (const Scene::Primitive& primitive : mesh.primitives) {
        WritePrimitive(primitive);
      }
    }
  }

  void WriteImages() {
    for (const Scene::Image& image : m_scene.images) {
      Expect(image.offset);
      if (!image.converted.empty()) {
        Put(image.converted.data(), image.converted.size());
      } else {
        CopyFile(image);
      }
      Pad();
    }
  }

 private:
  void WritePrimitive(const Scene::Primitive& primitive) {
    const double s = m_scene.unitScale;
    Expect(primitive.positionOffset);
    primitive.ForEachUsed([&](std::int32_t index) {
      const CVelmarPoint3 p = primitive.positions->GetPoint(static_cast<unsigned>(index));
      const float values[3] = {static_cast<float>(p.x * s), static_cast<float>(p.y * s),
                               static_cast<float>(p.z * s)};
      Put(values, sizeof(values));
    });
    Pad();
    if (primitive.normals != nullptr) {
      Expect(primitive.normalOffset);
      const double sign = primitive.flipsNormals ? -1.0 : 1.0;
      primitive.ForEachUsed([&](std::int32_t index) {
        const CVelmarPoint3 n = primitive.normals->GetPoint(static_cast<unsigned>(index));
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        float values[3] = {0.0F, 0.0F, 1.0F};
        if (length > 0.0 && std::isfinite(length)) {
          values[0] = static_cast<float>(sign * n.x / length);
          values[1] = static_cast<float>(sign * n.y / length);
          values[2] = static_cast<float>(sign * n.z / length);
        }
        Put(values, sizeof(values));
      });
      Pad();
    }
    if (primitive.coordinates != nullptr) {
      Expect(primitive.coordinateOffset);
      primitive.ForEachUsed([&](std::int32_t index) {
        const CVelmarTextureCoordinate* uv =
            primitive.coordinates->Get(static_cast<unsigned>(index));
        // glTF's images start at the top row, SketchUp's texture coordinates at the bottom.
        float values[2] = {static_cast<float>(uv->u), static_cast<float>(1.0 - uv->v)};
        for (float& value : values) {
          value = std::isfinite(value) ? value : 0.0F;
        }
        Put(values, sizeof(values));
      });
      Pad();
    }
    Expect(primitive.indexOffset);
    const int type = primitive.indexType;
    PrimitiveWalk(primitive).ForEachElement([&](const std::uint32_t* corners, int n) {
      for (int k = 0; k < n; ++k) {
        if (type == kUnsignedByte) {
          const auto value = static_cast<std::uint8_t>(corners[k]);
          Put(&value, 1);
        } else if (type == kUnsignedShort) {
          const auto value = static_cast<std::uint16_t>(corners[k]);
          Put(&value, 2);
        } else {
          Put(&corners[k], 4);
        }
      }
    });
    Pad();
  }

  void CopyFile(const Scene::Image& image) {
    std::FILE* file = std::fopen(Utf8(image.source).c_str(), "rb");
    if (file == nullptr) {
      throw WriteError("cannot read the texture \"" + Utf8(image.source) + "\"");
    }
    std::vector<char> chunk(std::size_t{1} << 16);
    std::uint64_t copied = 0;
    while (copied < image.size) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), image.size - copied));
      const std::size_t got = std::fread(chunk.data(), 1, wanted, file);
      if (got == 0) {
        break;
      }
      Put(chunk.data(), got);
      copied += got;
    }
    std::fclose(file);
    if (copied != image.size) {
      throw WriteError("the texture \"" + Utf8(image.source) + "\" changed while it was written");
    }
  }

  void Expect(std::uint64_t offset) const {
    // The layout and the writing walk the same data; a mismatch would make every later
    // accessor point at the wrong bytes.
    if (offset != m_written) {
      throw WriteError("internal error: buffer layout mismatch");
    }
  }
  void Put(const void* data, std::size_t size) {
    WriteBytes(m_file, data, size);
    m_written += size;
  }
  void Pad() {
    while (m_written % 4 != 0) {
      m_file.Write('\0');
      ++m_written;
    }
  }

  CVelmarOutputFile& m_file;
  const Scene& m_scene;
  std::uint64_t m_written = 0;
};

// The table indices the chosen polygons use, ascending.
std::vector<std::int32_t> UsedIndices(const Scene::Primitive& primitive) {
  std::vector<std::int32_t> used;
  primitive.ForEachPolygon([&](std::uint32_t p) {
    const CVelmarIndexList& indices = primitive.polygons->GetPolygon(p)->indices;
    used.insert(used.end(), indices.begin(), indices.end());
  });
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

}  // namespace

void LayOut(Scene& scene) {
  std::uint64_t offset = 0;
  for (Scene::Mesh& mesh : scene.meshes) {
    for (Scene::Primitive& primitive : mesh.primitives) {
      primitive.used = primitive.chosen != nullptr ? UsedIndices(primitive)
                                                   : primitive.polygons->GetUsedIndices();
      primitive.vertices = primitive.used.size();
      primitive.isDense =
          primitive.used.empty() ||
          (primitive.used.front() == 0 &&
           primitive.used.back() == static_cast<std::int32_t>(primitive.used.size() - 1));
      if (primitive.isDense) {
        std::vector<std::int32_t>().swap(primitive.used);
      }
      primitive.elements = PrimitiveWalk(primitive).CountElements();
      const std::uint64_t vertices = primitive.vertices;
      primitive.indexType = vertices <= 255     ? kUnsignedByte
                            : vertices <= 65535 ? kUnsignedShort
                                                : kUnsignedInt;
      primitive.min.fill(std::numeric_limits<float>::max());
      primitive.max.fill(std::numeric_limits<float>::lowest());
      primitive.ForEachUsed([&](std::int32_t index) {
        const CVelmarPoint3 p = primitive.positions->GetPoint(static_cast<unsigned>(index));
        const float values[3] = {static_cast<float>(p.x * scene.unitScale),
                                 static_cast<float>(p.y * scene.unitScale),
                                 static_cast<float>(p.z * scene.unitScale)};
        for (int axis = 0; axis < 3; ++axis) {
          if (!std::isfinite(values[axis])) {
            throw WriteError("a position is not a finite number");
          }
          primitive.min[axis] = std::min(primitive.min[axis], values[axis]);
          primitive.max[axis] = std::max(primitive.max[axis], values[axis]);
        }
      });
      primitive.positionOffset = offset;
      offset = Aligned(offset + vertices * 12);
      if (primitive.normals != nullptr) {
        primitive.normalOffset = offset;
        offset = Aligned(offset + vertices * 12);
      }
      if (primitive.coordinates != nullptr) {
        primitive.coordinateOffset = offset;
        offset = Aligned(offset + vertices * 8);
      }
      const std::uint64_t indexSize = primitive.indexType == kUnsignedByte    ? 1
                                      : primitive.indexType == kUnsignedShort ? 2
                                                                              : 4;
      primitive.indexOffset = offset;
      offset = Aligned(offset + primitive.elements * (primitive.isLines ? 2 : 3) * indexSize);
    }
    // Empty primitives would be invalid: they are dropped here, where the count is known.
    std::erase_if(mesh.primitives,
                  [](const Scene::Primitive& primitive) { return primitive.elements == 0; });
  }
  if (scene.embedsImages) {
    for (Scene::Image& image : scene.images) {
      image.offset = offset;
      offset = Aligned(offset + image.size);
    }
  }
  scene.bufferLength = offset;
}

void WriteBuffer(CVelmarOutputFile& file, const Scene& scene) {
  BufferWriter writer(file, scene);
  writer.WriteGeometry();
  if (scene.embedsImages) {
    writer.WriteImages();
  }
}

}  // namespace Velmar::gltf
