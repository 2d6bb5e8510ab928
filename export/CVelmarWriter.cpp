/*
 * Out-of-line defaulted destructor of the abstract writer base.
 */
#include "export/CVelmarWriter.h"

namespace Velmar {

CVelmarWriter::~CVelmarWriter() = default;

}  // namespace Velmar
