#pragma once
// The XML document tree of the foundation library: reference-counted nodes
// with a name, a type (DOM numbering: 1 element, 3 text, 7 processing
// instruction, 9 document), a value, child arrays and attribute
// dictionaries. The document node loads and saves the tree (see
// CUXmlDomDocumentNode.h). Not locked: one thread at a time.
#include <cstdint>
#include <string>

#include "app/foundation/CUArray.h"
#include "app/foundation/CUDictionary.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

inline constexpr std::int32_t kCUXmlElement = 1;
inline constexpr std::int32_t kCUXmlText = 3;
inline constexpr std::int32_t kCUXmlProcessingInstruction = 7;
inline constexpr std::int32_t kCUXmlDocument = 9;

class CUXmlDomNode : public CUObject {
 public:
  ~CUXmlDomNode() override;

  // Lines of "Name:", "Type:", "Value:", the attributes and the children
  // (indented one tab a level), each ending in "\r\n".
  CUSharedPtr<CUStringWin> Description() const override;

  // The node's own strings, shared; may be empty.
  virtual CUSharedPtr<CUStringWin> GetName() const;
  virtual std::int32_t GetNodeType() const;
  // The value stored under the name when it is a string; empty otherwise.
  virtual CUSharedPtr<CUStringWin> GetAttribute(CUSharedPtr<CUStringWin> name) const;
  // The node's own dictionary, shared; empty for nodes without attributes.
  virtual CUSharedPtr<CUMutableDictionary> GetAttributes() const;
  virtual CUSharedPtr<CUStringWin> GetValue() const;
  virtual CUResult SetName(CUSharedPtr<CUStringWin> name);
  virtual CUResult SetAttribute(CUSharedPtr<CUStringWin> name, CUSharedPtr<CUStringWin> value);
  virtual CUResult SetValue(CUSharedPtr<CUStringWin> value);
  // The node's own child array, shared: appending a node makes it a child.
  // Empty for text and processing-instruction nodes.
  virtual CUSharedPtr<CUMutableArray> GetChildNodes() const;

 protected:
  explicit CUXmlDomNode(std::int32_t type) : m_nodeType(type) {}
  void DescribeInto(std::u16string& text, int depth) const;

  CUSharedPtr<CUStringWin> m_name;
  std::int32_t m_nodeType;
  CUSharedPtr<CUStringWin> m_value;
  CUSharedPtr<CUMutableArray> m_children;
  CUSharedPtr<CUMutableDictionary> m_attributes;
};

class CUXmlDomElementNode : public CUXmlDomNode {
 public:
  // An empty pointer for an empty name.
  static CUSharedPtr<CUXmlDomElementNode> Create(CUSharedPtr<CUStringWin> name);
  CUResult SetValue(CUSharedPtr<CUStringWin> value) override;  // refused

 private:
  CUXmlDomElementNode();
};

class CUXmlDomCharacterDataNode : public CUXmlDomNode {
 protected:
  explicit CUXmlDomCharacterDataNode(std::int32_t type) : CUXmlDomNode(type) {}
};

class CUXmlDomTextNode : public CUXmlDomCharacterDataNode {
 public:
  // An empty pointer for an empty text pointer.
  static CUSharedPtr<CUXmlDomTextNode> Create(CUSharedPtr<CUStringWin> text);
  CUResult SetName(CUSharedPtr<CUStringWin> name) override;  // refused
  CUResult SetAttribute(CUSharedPtr<CUStringWin> name, CUSharedPtr<CUStringWin> value) override;  // refused

 private:
  CUXmlDomTextNode();
};

class CUXmlDomProcessingInstructionNode : public CUXmlDomNode {
 public:
  // An empty pointer when either is empty.
  static CUSharedPtr<CUXmlDomProcessingInstructionNode> Create(CUSharedPtr<CUStringWin> target,
                                                               CUSharedPtr<CUStringWin> data);
  CUResult SetAttribute(CUSharedPtr<CUStringWin> name, CUSharedPtr<CUStringWin> value) override;  // refused

 private:
  CUXmlDomProcessingInstructionNode();
};
