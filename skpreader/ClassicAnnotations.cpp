// Records without geometry (guides, section planes, fonts, dimensions, texts,
// relationships), consumed to stay in step.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {

Status ClassicParser::ReadRelationship() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  // Two entity pointers, which may lead forward (the object is then written
  // here in full).
  std::array<ObjectRef, 2> ends;
  for (ObjectRef& end : ends) {
    auto tag = m_stream.ReadTag(ClassicClass::kUnknown);
    SKP_RETURN_IF_ERROR(tag);
    if (tag->kind == ClassicTag::Kind::kNew && tag->type == ClassicClass::kUndecoded) {
      return UndecodedError(*tag);
    }
    if (tag->kind == ClassicTag::Kind::kNew) {
      SKP_RETURN_IF_ERROR(ReadBody(tag->type, tag->walkIndex));
      end = ObjectRef{ObjectRef::Kind::kWalked, tag->walkIndex};
    } else if (tag->kind == ClassicTag::Kind::kReference) {
      end = ObjectRef{ObjectRef::Kind::kFile, tag->fileSlot};
    }
  }
  m_relationships.push_back({ends[0], ends[1]});
  return Status::Ok();
}

Status ClassicParser::ReadConstructionPoint() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  return Skip(6 * 8 + 1);
}

Status ClassicParser::ReadConstructionLine() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // Point, direction and two parameters (+-1e30 for infinite ends), then
  // the tail the schema gives (the stipple word).
  SKP_RETURN_IF_ERROR(Skip(8 * 8));
  return Skip(m_layout.constructionLineTail);
}

Status ClassicParser::ReadSectionPlane() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // The plane a, b, c, d (unit normal and offset) right after the drawing
  // element: schema 2 in every 2015 save read, whether the plane is active
  // or not, first in its list or not; schema 3 (2018) adds a name and a
  // label.
  SKP_RETURN_IF_ERROR(Skip(4 * 8));
  if (m_layout.hasSectionPlaneNames) {
    SKP_RETURN_IF_ERROR(ReadText());
    SKP_RETURN_IF_ERROR(ReadText());
  }
  return Status::Ok();
}

Status ClassicParser::ReadSkFont() {
  // Preamble, face name, then two flag bytes, a u32, a flag byte and the
  // height as a double.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(15);
}

Status ClassicParser::ReadConnectionPoint() {
  // Kind, flags, a point, the entity attached to and a second pointer
  // (null in every file seen), then two instance paths: a count and the
  // instances and groups that lead to the entity. Any of these met here for
  // the first time is written in full (an edge and its vertices, a group
  // and its definition), so it is read as an object.
  SKP_RETURN_IF_ERROR(Skip(8 + 3 * 8));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  for (int list = 0; list < 2; ++list) {
    auto count = ReadCount(1000, 2, "instance path");
    SKP_RETURN_IF_ERROR(count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadDimensionLinear() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isDimensionKnown) {
    return m_stream.Error("linear dimensions of schema " +
                          std::to_string(m_schemas["CDimensionLinear"]) + " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  // A flag byte and a u32, the start and end connection points, then the
  // offset and direction vectors (six doubles), the text placement (u32),
  // two doubles and a u32.
  SKP_RETURN_IF_ERROR(Skip(1 + 4));
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  return Skip(6 * 8 + 4 + 2 * 8 + 4);
}

Status ClassicParser::ReadDimensionRadial() {
  // Schema 2 (SketchUp 5 to 2020; seen in 8 and 2014 saves): preamble,
  // drawing element, the text (empty when the measured value is shown) and
  // the font, a flag byte and a u32 as in a linear dimension, then the arc
  // or circle measured (an entity pointer: the curve), the leader's place
  // (two doubles) and a flag byte. Unlike a linear dimension it has no
  // connection points and so no instance paths.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isRadialDimensionKnown) {
    return m_stream.Error("radial dimensions of schema " +
                          std::to_string(m_schemas["CDimensionRadial"]) + " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  SKP_RETURN_IF_ERROR(Skip(1 + 4));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  return Skip(2 * 8 + 1);
}

Status ClassicParser::ReadTextNote() {
  // Schema 9 (every release from SketchUp 5 to 2020; read in 7, 8, 2015 and
  // 2017 saves): preamble, drawing element, the font, 16 bytes (zero in
  // every file seen), then the leader's attachment as a connection point,
  // laid out as a linear dimension's: a text on a leader names the entity
  // it points at, and an entity first met there (an edge with its
  // vertices) is written in full, taking its slots. Then the text's place
  // and direction (six doubles), 15 bytes of leader and arrow settings, the
  // text itself and 5 bytes.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isTextKnown) {
    return m_stream.Error("texts of schema " + std::to_string(m_schemas["CText"]) +
                          " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  SKP_RETURN_IF_ERROR(Skip(16));
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  SKP_RETURN_IF_ERROR(Skip(6 * 8 + 15));
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(5);
}

}  // namespace skp::classic
