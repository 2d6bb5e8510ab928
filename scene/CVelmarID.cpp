/*
 * Keeps each ID's cached target and that target's referrer bookkeeping in step. Every change of
 * the cached pointer goes through Attach, which moves the ID between referrer sets and adjusts the
 * active count. Resolve fills the cache on demand, and SetInactive turns a count falling to 0 into
 * a soft deletion and a rise from 0 into a restore.
 */
#include "scene/CVelmarID.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"

namespace Velmar {

CVelmarID::CVelmarID(const CVelmarID& other)
    : m_index(other.m_index), m_kind(other.m_kind), m_document(other.m_document) {
  // The inactive flag keeps its default of true, so the copy joins the target's referrers without
  // adding to its active count.
  Attach(other.m_target);
}

CVelmarID& CVelmarID::operator=(const CVelmarID& other) {
  if (this != &other) {
    m_index = other.m_index;
    m_kind = other.m_kind;
    m_document = other.m_document;
    Attach(other.m_target);
  }
  return *this;
}

CVelmarID::~CVelmarID() {
  Attach(nullptr);
}

bool CVelmarID::CountsAsActiveReferrer() const {
  // The entity's own ID is left out, so an entity never keeps itself alive.
  return m_target != nullptr && !m_inactive && this != &m_target->m_ownId;
}

void CVelmarID::Attach(CVelmarEntity* target) const {
  // Attaching the same target again would count this ID as active twice.
  if (target == m_target) {
    return;
  }
  auto* self = const_cast<CVelmarID*>(this);
  if (m_target != nullptr) {
    // This is tested before m_target changes, because the check reads m_target.
    if (CountsAsActiveReferrer()) {
      --m_target->m_activeReferrers;
    }
    m_target->m_referrers.erase(self);
  }
  m_target = target;
  if (m_target != nullptr) {
    m_target->m_referrers.insert(self);
    if (CountsAsActiveReferrer()) {
      ++m_target->m_activeReferrers;
    }
  }
}

CVelmarEntity* CVelmarID::Resolve() const {
  if (m_index == 0) {
    return nullptr;
  }
  CVelmarDocument* document = CVelmarContext::Instance().FindDocument(m_document);
  if (document == nullptr) {
    Attach(nullptr);
    return nullptr;
  }
  if (m_target == nullptr) {
    Attach(document->GetEntity(m_kind, m_index));
  }
  return m_target;
}

void CVelmarID::SetInactive(bool inactive) {
  if (m_inactive == inactive) {
    return;
  }
  CVelmarEntity* target = m_target;
  if (target != nullptr && this != &target->m_ownId) {
    // Example: with two active referrers, the first one turning inactive leaves 1 and the second
    // leaves 0, which deletes the entity.
    target->m_activeReferrers += inactive ? -1 : 1;
  }
  m_inactive = inactive;
  if (target == nullptr) {
    return;
  }
  if (inactive && !target->IsDeleted()) {
    if (target->m_activeReferrers == 0) {
      target->SetDeleted(true);
      target->m_autoDeleted = true;
    }
  } else if (!inactive && target->IsDeleted() && target->m_autoDeleted) {
    target->SetDeleted(false);
    target->m_autoDeleted = false;
  }
}

void CVelmarID::Reset() {
  Attach(nullptr);
  m_index = 0;
}

void CVelmarID::Set(const CVelmarUuid& document, int kind, int index) {
  Attach(nullptr);
  m_document = document;
  m_kind = kind;
  m_index = index;
}

std::strong_ordering operator<=>(const CVelmarID& left, const CVelmarID& right) {
  if (auto order = left.m_kind <=> right.m_kind; order != 0) {
    return order;
  }
  if (auto order = left.m_document <=> right.m_document; order != 0) {
    return order;
  }
  // Cast to unsigned, a negative index sorts after every non-negative one.
  return static_cast<unsigned>(left.m_index) <=> static_cast<unsigned>(right.m_index);
}

}  // namespace Velmar
