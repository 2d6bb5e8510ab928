/*
 * Reads a whole model: the header picks the classic or 2021+ parser, FinishModel checks the
 * result, and a failure keeps its code and offset while its message gains the version and
 * container.
 */
#include "skpreader/ModelReader.h"

#include "skpreader/ClassicParser.h"
#include "skpreader/FileHeader.h"
#include "skpreader/ModelChecks.h"
#include "skpreader/ModernParser.h"

namespace skp {

Result<Model> ReadModel(std::span<const std::byte> bytes, const ReadOptions& options) {
  auto header = ReadFileHeader(bytes);
  SKP_RETURN_IF_ERROR(header);
  const bool isModern = header->container == Container::kModern;
  auto model =
      isModern ? ParseModern(bytes, *header, options) : ParseClassic(bytes, *header, options);
  // For example "SketchUp {21.0.339} (2021+ container): " prefixes both parser and FinishModel
  // errors.
  const std::string context = "SketchUp " + header->versionText +
                              (isModern ? " (2021+ container)" : " (classic container)");
  if (!model.IsOk()) {
    const Status& status = model.GetStatus();
    return Status(status.GetCode(), context + ": " + status.GetMessage(), status.GetOffset());
  }
  model->container = header->container;
  const Status checked = FinishModel(*model);
  if (!checked.IsOk()) {
    return Status(checked.GetCode(), context + ": " + checked.GetMessage(), checked.GetOffset());
  }
  return model;
}

}  // namespace skp
