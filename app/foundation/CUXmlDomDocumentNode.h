#pragma once
// The document node: the root of a tree, which it loads from and saves to a
// byte stream. Loading reads plain XML only: a document type declaration
// (and so any entity it could define), a comment, a CDATA section or an
// undefined entity reference makes the load fail; nothing is ever fetched.
#include "app/foundation/CUStream.h"
#include "app/foundation/CUXmlDomNode.h"

class CUXmlDomDocumentNode : public CUXmlDomNode {
 public:
  CUXmlDomDocumentNode();

  CUResult SetName(CUSharedPtr<CUStringWin> name) override;  // refused
  CUResult SetAttribute(CUSharedPtr<CUStringWin> name, CUSharedPtr<CUStringWin> value) override;  // refused
  CUResult SetValue(CUSharedPtr<CUStringWin> value) override;  // refused

  // Reads the whole stream and appends its nodes to this document's
  // children. 0x10001 for any failure (children converted so far stay).
  virtual CUResult LoadFromStream(CUSharedPtr<CUStream> stream);
  // Writes the tree's text (no declaration, indentation or line break of its
  // own) from the start of the stream. 0x10005 when any node cannot be
  // written or the stream takes fewer bytes; 0x10001 without a stream.
  virtual CUResult SaveToStream(CUSharedPtr<CUStream> stream);
};
