// Geometry records: vertices, edges and curves, loops and edge uses, faces,
// their attribute dictionaries and texture placement; and the faces built
// from them.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {

Status ClassicParser::ReadVertex(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  auto position = ReadVec3();
  SKP_RETURN_IF_ERROR(position);
  SetPayload(walkIndex, m_vertices.size());
  m_vertices.push_back(*position);
  return Status::Ok();
}

Status ClassicParser::ReadEdge(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  auto element = ReadDrawingElement();
  SKP_RETURN_IF_ERROR(element);
  // Register the edge before its vertices: its slot precedes theirs.
  const std::size_t index = m_edges.size();
  SetPayload(walkIndex, index);
  m_edges.emplace_back();
  auto start = ReadObject(ClassicClass::kVertex);
  SKP_RETURN_IF_ERROR(start);
  auto end = ReadObject(ClassicClass::kVertex);
  SKP_RETURN_IF_ERROR(end);
  m_edges[index] = {*start, *end, *element};
  // The curve the edge belongs to, if any; curves own no children.
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kCurve));
  return Status::Ok();
}

Status ClassicParser::ReadCurve() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(Skip(1));
  return m_stream.GetReader().ReadU32().GetStatus();
}

Status ClassicParser::ReadArcCurve() {
  // Five flag bytes, then centre, normal, x axis, start and end angle and
  // y axis (14 doubles); the arc is centre + cos t x + sin t y.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  return Skip(5 + 14 * 8);
}

Status ClassicParser::ReadLoop(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  SKP_RETURN_IF_ERROR(Skip(2));
  const std::size_t index = m_loops.size();
  SetPayload(walkIndex, index);
  m_loops.emplace_back();
  m_loopStack.push_back(walkIndex);
  // Edge uses until a null pointer.
  while (true) {
    auto use = ReadObject(ClassicClass::kEdgeUse);
    if (!use.IsOk()) {
      m_loopStack.pop_back();
      return use.GetStatus();
    }
    if (use->IsNull()) {
      break;
    }
    m_loops[index].push_back(*use);
  }
  m_loopStack.pop_back();
  return Status::Ok();
}

Status ClassicParser::ReadEdgeUse(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  const std::size_t index = m_edgeUses.size();
  SetPayload(walkIndex, index);
  m_edgeUses.emplace_back();
  auto edge = ReadObject(ClassicClass::kEdge);
  SKP_RETURN_IF_ERROR(edge);
  // 0 runs the edge from start to end, 1 the other way.
  auto direction = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(direction);
  m_edgeUses[index] = {*edge, *direction != 0};
  // The loop that holds this use, always a back-reference. It is the
  // strongest check that the walk is in step: it must name the loop being
  // read, and the first one fixes the store-map numbering if nothing did.
  auto parent = m_stream.ReadTag(ClassicClass::kLoop);
  SKP_RETURN_IF_ERROR(parent);
  if (m_loopStack.empty()) {
    return m_stream.ErrorAt(parent->offset, "edge use outside a loop");
  }
  if (parent->kind != ClassicTag::Kind::kReference) {
    return m_stream.ErrorAt(parent->offset, "edge use without a reference to its loop");
  }
  const std::uint32_t loop = m_loopStack.back();
  if (!m_stream.IsCalibrated()) {
    return m_stream.Calibrate(parent->fileSlot, loop);
  }
  auto target = m_stream.Resolve(parent->fileSlot);
  SKP_RETURN_IF_ERROR(target);
  if (target->kind != ClassicTarget::Kind::kWalked || target->walkIndex != loop) {
    return m_stream.ErrorAt(parent->offset,
                            "edge use names loop slot " + std::to_string(parent->fileSlot) +
                                ", not the loop it sits in (slot " +
                                std::to_string(parent->fileSlot - target->walkIndex + loop) +
                                "): the store-map numbering is off");
  }
  return Status::Ok();
}

Status ClassicParser::ReadFace(std::uint32_t walkIndex) {
  const std::size_t index = m_faces.size();
  SetPayload(walkIndex, index);
  m_faces.emplace_back();
  PendingFace face;
  if (m_layout.isFaceMaterialInPreamble) {
    auto front = ReadObject(ClassicClass::kMaterial);
    SKP_RETURN_IF_ERROR(front);
    face.frontMaterial = *front;
  } else {
    auto attributes = ReadPreamble();
    SKP_RETURN_IF_ERROR(attributes);
    face.attributes = *attributes;
  }
  auto element = ReadDrawingElement();
  SKP_RETURN_IF_ERROR(element);
  face.element = *element;
  if (!m_layout.isFaceMaterialInPreamble) {
    face.frontMaterial = element->material;
  }
  // Plane a, b, c, d: the unit normal and the offset.
  auto normal = ReadVec3();
  SKP_RETURN_IF_ERROR(normal);
  face.normal = *normal;
  SKP_RETURN_IF_ERROR(ReadF64());
  auto loopCount = ReadCount(kMaxLoopsPerFace, 2, "loop");
  SKP_RETURN_IF_ERROR(loopCount);
  for (std::uint32_t i = 0; i < *loopCount; ++i) {
    auto loop = ReadObject(ClassicClass::kLoop);
    SKP_RETURN_IF_ERROR(loop);
    face.loops.push_back(*loop);
  }
  auto back = ReadObject(ClassicClass::kMaterial);
  SKP_RETURN_IF_ERROR(back);
  face.backMaterial = *back;
  m_faces[index] = std::move(face);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Attributes and texture placement

Status ClassicParser::ReadAttributeContainer(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  const std::size_t index = m_containers.size();
  SetPayload(walkIndex, index);
  m_containers.emplace_back();
  // Dictionaries and, on textured faces, the face texture coordinates, until
  // a null pointer.
  while (true) {
    auto child = ReadObject(ClassicClass::kAttributeNamed);
    SKP_RETURN_IF_ERROR(child);
    if (child->IsNull()) {
      break;
    }
    auto childIndex = WalkIndexOf(*child);
    SKP_RETURN_IF_ERROR(childIndex);
    if (childIndex->has_value() &&
        m_stream.GetWalkedClass(**childIndex) == ClassicClass::kFaceTextureCoords &&
        **childIndex < m_payloads.size() && m_payloads[**childIndex] >= 0) {
      m_containers[index] = static_cast<std::size_t>(m_payloads[**childIndex]);
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadAttributeValue(std::uint8_t type, int depth) {
  ByteReader& reader = m_stream.GetReader();
  switch (type) {
    case 0x00:  // nil
      return Status::Ok();
    case 0x04:  // i32
    case 0x09:  // time
      return Skip(4);
    case 0x06:  // double
    case 0x0C:  // length
      return Skip(8);
    case 0x07:  // bool
      return Skip(1);
    case 0x0A:
      return ReadText().GetStatus();
    case 0x11:  // point
    case 0x12:  // vector
      return Skip(24);
    case 0x0B: {
      if (depth >= kMaxAttributeDepth) {
        return m_stream.Error("attribute arrays nested too deep");
      }
      auto count = ReadCount(kMaxAttributeArray, 1, "attribute array");
      SKP_RETURN_IF_ERROR(count);
      for (std::uint32_t i = 0; i < *count; ++i) {
        auto itemType = reader.ReadU8();
        SKP_RETURN_IF_ERROR(itemType);
        SKP_RETURN_IF_ERROR(ReadAttributeValue(*itemType, depth + 1));
      }
      return Status::Ok();
    }
    default:
      break;
  }
  return m_stream.ErrorAt(m_stream.GetOffset() - 1,
                          "attribute value of unknown type " + std::to_string(type));
}

Status ClassicParser::ReadAttributeNamed() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(Skip(4));
  SKP_RETURN_IF_ERROR(ReadText());  // dictionary name
  // key, type byte, value; an empty key ends the dictionary.
  while (true) {
    auto key = ReadCString(m_stream.GetReader());
    SKP_RETURN_IF_ERROR(key);
    if (key->empty()) {
      break;
    }
    auto type = m_stream.GetReader().ReadU8();
    SKP_RETURN_IF_ERROR(type);
    SKP_RETURN_IF_ERROR(ReadAttributeValue(*type, 0));
  }
  if (m_layout.hasAttributeDictionaryTail) {
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  return Status::Ok();
}

Status ClassicParser::ReadFaceTextureCoords(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(Skip(4));
  // 24 doubles: front K (3x3, row by row), three extra values, back K, three
  // extra values.
  std::array<double, 24> k{};
  for (double& value : k) {
    auto read = ReadF64();
    SKP_RETURN_IF_ERROR(read);
    value = *read;
  }
  // Pins (texture u, v and face x, y) encode the same mapping again.
  for (int side = 0; side < 2; ++side) {
    auto pins = ReadCount(kMaxAttributeArray, 32, "texture pin");
    SKP_RETURN_IF_ERROR(pins);
    SKP_RETURN_IF_ERROR(Skip(static_cast<std::size_t>(*pins) * 32));
  }
  auto frontFlags = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(frontFlags);
  auto backFlags = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(backFlags);
  FacePlacements placements;
  std::copy_n(k.begin(), 9, placements.front.matrix.begin());
  std::copy_n(k.begin() + 12, 9, placements.back.matrix.begin());
  placements.front.isPositioned = (*frontFlags & 1U) != 0;
  placements.front.isProjected = (*frontFlags & 2U) != 0;
  placements.back.isPositioned = (*backFlags & 1U) != 0;
  placements.back.isProjected = (*backFlags & 2U) != 0;
  SetPayload(walkIndex, m_placements.size());
  m_placements.push_back(placements);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Faces as the model holds them

Status ClassicParser::MarkFaceEdges() {
  m_edgeBoundsFace.assign(m_edges.size(), false);
  for (const PendingEdgeUse& use : m_edgeUses) {
    auto edge = PayloadOf(use.edge, ClassicClass::kEdge, "edge");
    SKP_RETURN_IF_ERROR(edge);
    if (*edge != kNone) {
      m_edgeBoundsFace[static_cast<std::size_t>(*edge)] = true;
    }
  }
  return Status::Ok();
}

// item: an entity list item. An edge is listed once in the container that
// holds it, inline or as a reference to where a face's loop wrote it first.
Result<std::optional<Edge>> ClassicParser::BuildEdge(const ObjectRef& item) {
  auto walkIndex = WalkIndexOf(item);
  SKP_RETURN_IF_ERROR(walkIndex);
  if (!walkIndex->has_value() || m_stream.GetWalkedClass(**walkIndex) != ClassicClass::kEdge) {
    return std::optional<Edge>();
  }
  auto index = PayloadOf(item, ClassicClass::kEdge, "edge");
  SKP_RETURN_IF_ERROR(index);
  if (*index == kNone) {
    return std::optional<Edge>();
  }
  const PendingEdge& pending = m_edges[static_cast<std::size_t>(*index)];
  Edge edge;
  auto start = VertexOf(pending.start);
  SKP_RETURN_IF_ERROR(start);
  auto end = VertexOf(pending.end);
  SKP_RETURN_IF_ERROR(end);
  if (!IsFinite(*start) || !IsFinite(*end)) {
    m_warnings.push_back("an edge with a non-finite coordinate was left out");
    return std::optional<Edge>();
  }
  edge.start = *start;
  edge.end = *end;
  auto layer = PayloadOf(pending.element.layer, ClassicClass::kLayer, "edge layer");
  SKP_RETURN_IF_ERROR(layer);
  edge.layer = *layer;
  edge.isHidden = pending.element.isHidden;
  edge.isSoft = pending.element.isSoft;
  edge.isSmooth = pending.element.isSmooth;
  edge.boundsFace = m_edgeBoundsFace[static_cast<std::size_t>(*index)];
  return std::optional<Edge>(edge);
}

Status ClassicParser::BuildFace(std::size_t faceIndex, Definition& out) {
  const PendingFace& pending = m_faces[faceIndex];
  Face face;
  face.normal = pending.normal;
  face.isHidden = pending.element.isHidden;
  auto front = PayloadOf(pending.frontMaterial, ClassicClass::kMaterial, "face material");
  SKP_RETURN_IF_ERROR(front);
  face.frontMaterial = *front;
  auto back = PayloadOf(pending.backMaterial, ClassicClass::kMaterial, "face back material");
  SKP_RETURN_IF_ERROR(back);
  face.backMaterial = *back;
  auto layer = PayloadOf(pending.element.layer, ClassicClass::kLayer, "face layer");
  SKP_RETURN_IF_ERROR(layer);
  face.layer = *layer;
  face.firstRing = static_cast<std::uint32_t>(out.rings.size());
  const std::size_t firstPoint = out.points.size();
  // The rings go straight into the container's buffers; a face left out
  // takes its points back.
  const auto leaveOut = [&](const char* warning) {
    out.points.resize(firstPoint);
    out.rings.resize(face.firstRing);
    m_warnings.push_back(warning);
    return Status::Ok();
  };
  bool isFinite = IsFinite(face.normal);
  for (std::size_t i = 0; i < pending.loops.size(); ++i) {
    auto loop = PayloadOf(pending.loops[i], ClassicClass::kLoop, "face loop");
    SKP_RETURN_IF_ERROR(loop);
    if (*loop == kNone) {
      // Without its outer loop the face has no outer ring: it is left out
      // below, whatever its holes hold.
      if (i == 0 && !EndRing(out, out.points.size())) {
        return Corrupt("a container holds more than 2^32 rings");
      }
      continue;
    }
    const std::size_t first = out.points.size();
    for (const ObjectRef& useRef : m_loops[static_cast<std::size_t>(*loop)]) {
      auto use = PayloadOf(useRef, ClassicClass::kEdgeUse, "edge use");
      SKP_RETURN_IF_ERROR(use);
      if (*use == kNone) {
        continue;
      }
      const PendingEdgeUse& edgeUse = m_edgeUses[static_cast<std::size_t>(*use)];
      auto edge = PayloadOf(edgeUse.edge, ClassicClass::kEdge, "edge");
      SKP_RETURN_IF_ERROR(edge);
      if (*edge == kNone) {
        continue;
      }
      const PendingEdge& pendingEdge = m_edges[static_cast<std::size_t>(*edge)];
      auto point = VertexOf(edgeUse.isReversed ? pendingEdge.end : pendingEdge.start);
      SKP_RETURN_IF_ERROR(point);
      isFinite = isFinite && IsFinite(*point);
      out.points.push_back(*point);
    }
    if (!EndRing(out, first)) {
      return Corrupt("a container holds more than 2^32 ring points");
    }
  }
  face.ringCount = static_cast<std::uint32_t>(out.rings.size() - face.firstRing);
  if (!isFinite) {
    return leaveOut("a face with a non-finite coordinate was left out");
  }
  if (face.ringCount == 0 || out.rings[face.firstRing].count < 3) {
    return leaveOut("a face with fewer than three corners was left out");
  }
  auto container = PayloadOf(pending.attributes, ClassicClass::kAttributeContainer, "attributes");
  SKP_RETURN_IF_ERROR(container);
  if (*container != kNone) {
    if (const auto placement = m_containers[static_cast<std::size_t>(*container)]) {
      // Assemble put each file placement's sides at 2 * i and 2 * i + 1.
      face.frontPlacement = static_cast<ModelIndex>(2 * *placement);
      face.backPlacement = static_cast<ModelIndex>(2 * *placement + 1);
    }
  }
  out.faces.push_back(face);
  return Status::Ok();
}

}  // namespace skp::classic
