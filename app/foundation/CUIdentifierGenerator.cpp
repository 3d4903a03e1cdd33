#include "app/foundation/CUIdentifierGenerator.h"

#include "app/foundation/CUAutoLock.h"

CUIdentifierGenerator::~CUIdentifierGenerator() = default;

CUSharedPtr<CUIdentifierGenerator> CUIdentifierGenerator::SharedGenerator() {
  // The process's own reference is never released, so the generator outlives
  // every static object that might still ask it for an identifier.
  static CUIdentifierGenerator* const shared = [] {
    auto* generator = new CUIdentifierGenerator();
    generator->AddReference();
    return generator;
  }();
  return CUSharedPtr<CUIdentifierGenerator>(shared);
}

std::uint64_t CUIdentifierGenerator::NextIdentifier() {
  CUAutoLock hold(&m_lock);
  return ++m_lastIdentifier;
}
