#pragma once

#include "scene/CVelmarReferenced.h"

namespace Velmar {

class CVelmarStream;

// An object attached to a scene node that streams itself. No behaviour type is defined by this
// system; the set on a node is filled only by readers.
class CVelmarBehavior : public CVelmarReferenced {
 public:
  virtual int GetBehaviorType() const = 0;
  virtual bool Write(CVelmarStream& stream) = 0;
  virtual bool Read(CVelmarStream& stream) = 0;
};

// Creates behaviours by type id. One instance per process, created on first use.
class CVelmarBehaviorFactory {
 public:
  static CVelmarBehaviorFactory& Instance();
  virtual ~CVelmarBehaviorFactory() = default;

  // A new behaviour owned by the caller, or null for an unknown id (every id, so far).
  virtual CVelmarBehavior* Create(int behaviorType);

 protected:
  CVelmarBehaviorFactory() = default;
};

}  // namespace Velmar
