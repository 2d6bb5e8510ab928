#include "scene/CVelmarDocumentInstance.h"

namespace Velmar {

CVelmarDocumentInstance* CreateDocumentInstance(CVelmarDocument* document) {
  auto* instance = new CVelmarDocumentInstance();
  instance->AddToDocument(document);
  return instance;
}

}  // namespace Velmar
