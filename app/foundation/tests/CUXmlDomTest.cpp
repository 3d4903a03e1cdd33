/*
 * Loads and saves the XML node tree through real files and checks result codes, node contents and
 * exact bytes. Most load cases put their text into a temporary folder and pass it to
 * LoadFromStream through Reader; save cases go through Writer and compare the file with ReadFile,
 * and several load it again to show that nothing changed on the way. A result of 0 means success;
 * here a refused load gives 0x10001 and a save that fails on a node or on its stream gives
 * 0x10005. Child walks the resulting trees, and SampleDocument supplies the tree that the larger
 * save tests share or damage.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/foundation/CUFileStream.h"
#include "app/foundation/CUXmlDomDocumentNode.h"
#include "app/foundation/tests/FoundationTestFiles.h"
#include "platform/text/Text.h"

using foundation_test::ReadFile;
using foundation_test::TempFolder;
using foundation_test::Text;
using foundation_test::Utf8;
using foundation_test::WriteFile;

namespace {

// Opening is not checked here. A path that does not exist shows up later, as the failure code of
// the load that uses the stream.
CUSharedPtr<CUStream> Reader(const std::string& path) {
  return CUSharedPtr<CUStream>(new CUFileStream(Text(path), kCUFileModeOpen, kCUFileAccessRead, true));
}

// Callers pass the result on as a temporary, so their reference ends with the save statement,
// before ReadFile looks at the file.
CUSharedPtr<CUStream> Writer(const std::string& path) {
  return CUSharedPtr<CUStream>(new CUFileStream(Text(path), kCUFileModeCreate, kCUFileAccessWrite, false));
}

// The folder is removed on return, so the tree has to be complete in memory by then; nothing may
// be read from the file later.
CUResult LoadText(const std::string& xml, CUXmlDomDocumentNode& document) {
  TempFolder temp;
  WriteFile(temp / "doc.xml", xml);
  return document.LoadFromStream(Reader(temp / "doc.xml"));
}

// The child list and the cast are used unchecked, so the node must be of a kind that has children
// (a text node has no list) and the index must be in range. Tests assert Count first where a wrong
// count is a likely failure.
CUSharedPtr<CUXmlDomNode> Child(const CUXmlDomNode& node, std::size_t i) {
  return node.GetChildNodes()->ObjectAtIndex(i).DynamicCast<CUXmlDomNode>();
}

TEST(CUXmlDom, LoadsDeclarationElementAttributesAndText) {
  CUXmlDomDocumentNode document;
  // The Status value mixes named, hexadecimal and decimal references: &#x41; is A and &#66; is B,
  // so the whole reads <okAB'. The line break after the declaration must not become a node, which
  // is why two children are expected.
  ASSERT_EQ(LoadText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<VideoClip Version=\"2\" Status=\"&lt;ok&#x41;&#66;&apos;\">caf\xC3\xA9 &amp; &quot;more&quot;</VideoClip>",
                     document),
            0u);
  ASSERT_EQ(document.GetChildNodes()->Count(), 2u);
  auto declaration = Child(document, 0);
  // Node types carry the DOM's numbers: 7 is a processing instruction, 1 an element, 3 a text. The
  // declaration is kept as a processing instruction whose value is its raw text, not as
  // attributes.
  EXPECT_EQ(declaration->GetNodeType(), 7);
  EXPECT_EQ(Utf8(declaration->GetName()), "xml");
  EXPECT_EQ(Utf8(declaration->GetValue()), "version=\"1.0\" encoding=\"UTF-8\"");
  auto element = Child(document, 1);
  EXPECT_EQ(element->GetNodeType(), 1);
  EXPECT_EQ(Utf8(element->GetName()), "VideoClip");
  EXPECT_EQ(element->GetAttributes()->Count(), 2u);
  EXPECT_EQ(Utf8(element->GetAttribute(Text("Status"))), "<okAB'");
  EXPECT_FALSE(element->GetAttribute(Text("status")));  // names compare exactly
  // References inside the text must not split it: the pieces around &amp; and &quot; arrive as a
  // single text node.
  ASSERT_EQ(element->GetChildNodes()->Count(), 1u);
  auto text = Child(*element, 0);
  EXPECT_EQ(text->GetNodeType(), 3);
  EXPECT_EQ(Utf8(text->GetName()), "#text");
  EXPECT_EQ(Utf8(text->GetValue()), "caf\xC3\xA9 & \"more\"");
}

TEST(CUXmlDom, LoadsUtf16WithAByteOrderMark) {
  const std::u16string xml = u"\uFEFF<a b=\"\u00E9\"/>";
  std::string bytes;
  // Writes the low byte first, so U+FEFF becomes FF FE, the little-endian mark, and U+00E9 becomes
  // E9 00. The text has no declaration, so the encoding has to be found from the bytes themselves.
  for (char16_t c : xml) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  CUXmlDomDocumentNode document;
  ASSERT_EQ(LoadText(bytes, document), 0u);
  EXPECT_EQ(Utf8(Child(document, 0)->GetAttribute(Text("b"))), "\xC3\xA9");
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct RefusedCase {
  const char* name;
  const char* xml;
};

class RefusedTable : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTable, FailsToLoad) {
  CUXmlDomDocumentNode document;
  EXPECT_EQ(LoadText(GetParam().xml, document), 0x10001u);
}

// Not all of these are malformed. Comments, CDATA sections and document types are legal XML but
// are refused all the same, even when the entity is defined in the text itself. &#0; and &#xD800;
// are well-written references to code points that XML does not allow, and the empty text has no
// root element.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTable,
    ::testing::Values(RefusedCase{"comment", "<a><!-- note --></a>"}, RefusedCase{"cdata", "<a><![CDATA[x]]></a>"},
                      RefusedCase{"doctype", "<!DOCTYPE a><a/>"},
                      RefusedCase{"internal_entity", "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>"},
                      RefusedCase{"undefined_entity", "<a>&e;</a>"},
                      RefusedCase{"undefined_in_attribute", "<a b=\"&e;\"/>"},
                      RefusedCase{"bad_char_ref", "<a>&#0;</a>"}, RefusedCase{"surrogate_ref", "<a>&#xD800;</a>"},
                      RefusedCase{"unterminated_ref", "<a>&amp</a>"}, RefusedCase{"malformed", "<a><b></a>"},
                      RefusedCase{"empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUXmlDom, ExternalEntitiesAreNeitherFetchedNorOpened) {
  TempFolder temp;
  // Written before the watch is added, so that the test's own opening of the file is not counted.
  // The watch covers this one file, so reading doc.xml raises no event either.
  WriteFile(temp / "secret", "secret");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (watch < 0 || server < 0) GTEST_SKIP() << "no file watch or socket here";
  ASSERT_GE(inotify_add_watch(watch, (temp / "secret").c_str(), IN_OPEN | IN_ACCESS), 0);
  // The port stays 0, so the system picks a free one and getsockname reads it back for the URL.
  // Listening has to start before the load, or a connection attempt would be turned away without
  // leaving a trace.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.dtd";

  // Gives the parser three reasons to reach out: the document type's own address, an entity that
  // names the watched file, and an entity that names the local server. Both entities are used in
  // the element, so expanding them would be needed to finish the text.
  const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"" + url + "\" [\n<!ENTITY f SYSTEM \"file://" +
                          (temp / "secret") + "\">\n<!ENTITY w SYSTEM \"" + url + "\">\n]>\n<a>&f;&w;</a>";
  CUXmlDomDocumentNode document;
  WriteFile(temp / "doc.xml", xml);
  // The refusal alone would not show that nothing was touched first; the two checks below do that.
  EXPECT_EQ(document.LoadFromStream(Reader(temp / "doc.xml")), 0x10001u);

  // A waiting connection makes a listening socket readable. A result of 0 means that 50
  // milliseconds passed without one.
  pollfd connection{server, POLLIN, 0};
  EXPECT_EQ(poll(&connection, 1, 50), 0) << "someone connected to the entity's server";
  char events[4096];
  // The watch is non-blocking, so with no event queued the read fails at once with -1; an opened
  // file would give a positive byte count.
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the entity's file was opened";
  close(server);
  close(watch);
}

TEST(CUXmlDom, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::string xml;
  // All start tags come first and then all end tags, which makes one well-formed chain 100000
  // levels deep in 700000 bytes. Depth is therefore the only reason to refuse it, and running out
  // of stack would end the whole test program instead of failing this one test.
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  CUXmlDomDocumentNode document;
  EXPECT_EQ(LoadText(xml, document), 0x10001u);
}

// A document as the clip library builds one.
CUSharedPtr<CUXmlDomDocumentNode> SampleDocument() {
  // Tests rely on the positions: the declaration is child 0 and VideoClip child 1, with Device and
  // its text before Empty.
  CUSharedPtr<CUXmlDomDocumentNode> document(new CUXmlDomDocumentNode());
  document->GetChildNodes()->AddObject(
      CUXmlDomProcessingInstructionNode::Create(Text("xml"), Text("version=\"1.0\" encoding=\"UTF-8\"")));
  auto root = CUXmlDomElementNode::Create(Text("VideoClip"));
  // Set before "a" on purpose: the saved text lists "a" first, so the order of writing does not
  // follow the order of setting.
  root->SetAttribute(Text("b"), Text("1"));
  root->SetAttribute(Text("a"), Text("say \"2\" & <3>"));
  // Put straight into the attribute map. The save leaves the entry out without failing, so the
  // reloaded root has two attributes, not three.
  root->GetAttributes()->SetObjectForKey(CUMutableArray::Create(), Text("skipped"));  // not a string
  auto device = CUXmlDomElementNode::Create(Text("Device"));
  device->GetChildNodes()->AddObject(CUXmlDomTextNode::Create(Text("x & y <z> \xC3\xA9")));
  root->GetChildNodes()->AddObject(device);
  root->GetChildNodes()->AddObject(CUXmlDomElementNode::Create(Text("Empty")));
  document->GetChildNodes()->AddObject(root);
  return document;
}

TEST(CUXmlDom, SavesTheEnginesTextAndReadsItBack) {
  TempFolder temp;
  auto document = SampleDocument();
  ASSERT_EQ(document->SaveToStream(Writer(temp / "clip.xml")), 0u);
  // Escaping depends on the place: an attribute value has its quotes, & and < replaced but keeps
  // >, while in text > is replaced too. The accented letter stays as UTF-8 bytes, and no line
  // breaks are added between nodes.
  EXPECT_EQ(ReadFile(temp / "clip.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VideoClip a=\"say &quot;2&quot; &amp; &lt;3>\" b=\"1\">"
            "<Device>x &amp; y &lt;z&gt; \xC3\xA9</Device><Empty/></VideoClip>");
  CUXmlDomDocumentNode back;
  ASSERT_EQ(back.LoadFromStream(Reader(temp / "clip.xml")), 0u);
  auto root = Child(back, 1);
  EXPECT_EQ(Utf8(root->GetAttribute(Text("a"))), "say \"2\" & <3>");
  EXPECT_EQ(root->GetAttributes()->Count(), 2u);
  EXPECT_EQ(Utf8(Child(*Child(*root, 0), 0)->GetValue()), "x & y <z> \xC3\xA9");
  EXPECT_EQ(back.GetChildNodes()->Count(), 2u);
}

TEST(CUXmlDom, TextValuesComeBackUnchanged) {
  // Carriage returns and text that is only white space would be changed or
  // dropped by a plain write and read; they travel as character references.
  struct Case { const char* value; const char* written; } cases[] = {
      {"x\ry", "<v>x&#13;y</v>"},
      {" ", "<v>&#32;</v>"},
      {"\t\n\r", "<v>&#9;&#10;&#13;</v>"},
      {"a b\tc\nd", "<v>a b\tc\nd</v>"},
  };
  // The first row shows the danger: an XML reader turns a raw carriage return into a line feed, so
  // x\ry would come back as x\ny. In the last row the tab and line feed stand beside letters, so
  // the text is not white space only and they are written as they are.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TempFolder temp;
    CUSharedPtr<CUXmlDomDocumentNode> document(new CUXmlDomDocumentNode());
    auto element = CUXmlDomElementNode::Create(Text("v"));
    element->GetChildNodes()->AddObject(CUXmlDomTextNode::Create(Text(c.value)));
    document->GetChildNodes()->AddObject(element);
    ASSERT_EQ(document->SaveToStream(Writer(temp / "v.xml")), 0u);
    EXPECT_EQ(ReadFile(temp / "v.xml"), c.written);
    CUXmlDomDocumentNode back;
    ASSERT_EQ(back.LoadFromStream(Reader(temp / "v.xml")), 0u);
    auto root = Child(back, 0);
    // Must hold before Child is called: a dropped white-space text would leave an empty list with
    // no item 0.
    ASSERT_EQ(root->GetChildNodes()->Count(), 1u);
    EXPECT_EQ(Utf8(Child(*root, 0)->GetValue()), c.value);
  }
}

TEST(CUXmlDom, ProcessingInstructionDataKeepsWhatLooksLikeAMark) {
  // The marks of carriage returns and white-space-only text become character
  // references in text only; data that holds the same characters as they are
  // is written unchanged.
  TempFolder temp;
  CUSharedPtr<CUXmlDomDocumentNode> document(new CUXmlDomDocumentNode());
  const std::string data = "keep &#01;&#02;&#03;&#04; as written";
  document->GetChildNodes()->AddObject(CUXmlDomProcessingInstructionNode::Create(Text("note"), Text(data)));
  auto element = CUXmlDomElementNode::Create(Text("v"));
  // The carriage return makes the same save produce a real reference in text while it has to leave
  // the instruction's lookalikes alone.
  element->GetChildNodes()->AddObject(CUXmlDomTextNode::Create(Text("x\ry")));
  document->GetChildNodes()->AddObject(element);
  ASSERT_EQ(document->SaveToStream(Writer(temp / "pi.xml")), 0u);
  EXPECT_EQ(ReadFile(temp / "pi.xml"), "<?note " + data + "?><v>x&#13;y</v>");
  CUXmlDomDocumentNode back;
  ASSERT_EQ(back.LoadFromStream(Reader(temp / "pi.xml")), 0u);
  EXPECT_EQ(Utf8(Child(back, 0)->GetValue()), data);
  EXPECT_EQ(Utf8(Child(*Child(back, 1), 0)->GetValue()), "x\ry");
}

TEST(CUXmlDom, ASaveWithAnyFailingNodeWritesNothing) {
  TempFolder temp;
  struct Broken {
    const char* name;
    void (*breakIt)(CUXmlDomNode& root);
  };
  // Each change adds one fault that XML or the tree cannot express: a name that starts with a
  // digit or holds a space, a list item that is no node or is empty, the control character U+0001,
  // or data whose ?> would end the instruction early.
  const Broken cases[] = {
      {"bad_element_name", [](CUXmlDomNode& r) { r.GetChildNodes()->AddObject(CUXmlDomElementNode::Create(Text("1x"))); }},
      {"not_a_node", [](CUXmlDomNode& r) { r.GetChildNodes()->AddObject(CUMutableArray::Create()); }},
      {"empty_item", [](CUXmlDomNode& r) { r.GetChildNodes()->AddObject(CUSharedPtr<CUObject>()); }},
      {"text_without_value",
       [](CUXmlDomNode& r) {
         // Create refuses an empty string pointer, so the node is made with a value that is then
         // taken away.
         auto text = CUXmlDomTextNode::Create(Text("t"));
         text->SetValue(CUSharedPtr<CUStringWin>());
         r.GetChildNodes()->AddObject(text);
       }},
      {"control_character", [](CUXmlDomNode& r) { r.GetChildNodes()->AddObject(CUXmlDomTextNode::Create(Text("a\x01"))); }},
      {"pi_end_in_data",
       [](CUXmlDomNode& r) { r.GetChildNodes()->AddObject(CUXmlDomProcessingInstructionNode::Create(Text("p"), Text("?>"))); }},
      {"bad_attribute_name", [](CUXmlDomNode& r) { r.SetAttribute(Text("a b"), Text("v")); }},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one fault cannot hide behind the one before it.
    auto document = SampleDocument();
    // The fault sits below an element that saves fine, in the middle of the tree.
    c.breakIt(*Child(*document, 1)->GetChildNodes()->ObjectAtIndex(0).DynamicCast<CUXmlDomNode>());
    WriteFile(temp / "clip.xml", "previous");
    // Opened, not created, so that the earlier content is still there when the save starts.
    CUSharedPtr<CUStream> stream(new CUFileStream(Text(temp / "clip.xml"), kCUFileModeOpen, kCUFileAccessWrite, false));
    // The declaration and the start of VideoClip come before the fault in document order. A save
    // that wrote while walking the tree would already have changed the file when it failed.
    EXPECT_EQ(document->SaveToStream(stream), 0x10005u) << c.name;
    // Released before the file is read, so that bytes held back by the stream would have their
    // chance to appear.
    stream.Reset();
    EXPECT_EQ(ReadFile(temp / "clip.xml"), "previous") << c.name;
  }
}

TEST(CUXmlDom, SaveAndLoadNeedAStreamThatTakesTheBytes) {
  TempFolder temp;
  auto document = SampleDocument();
  EXPECT_EQ(document->SaveToStream(CUSharedPtr<CUStream>()), 0x10001u);
  EXPECT_EQ(document->LoadFromStream(CUSharedPtr<CUStream>()), 0x10001u);
  // The file has to exist, so that the stream opens and the failure comes from writing to a
  // read-only stream. That gives 0x10005, while having no stream at all gives 0x10001.
  WriteFile(temp / "ro.xml", "");
  EXPECT_EQ(document->SaveToStream(Reader(temp / "ro.xml")), 0x10005u);
  EXPECT_EQ(document->LoadFromStream(Reader(temp / "missing.xml")), 0x10001u);
}

TEST(CUXmlDom, NodesRefuseWhatTheirKindCannotHold) {
  auto element = CUXmlDomElementNode::Create(Text("E"));
  EXPECT_EQ(element->SetValue(Text("v")), 0x10001u);
  EXPECT_FALSE(element->GetValue());
  auto text = CUXmlDomTextNode::Create(Text("t"));
  EXPECT_EQ(text->SetName(Text("n")), 0x10001u);
  // A refused change leaves the node as it was.
  EXPECT_EQ(Utf8(text->GetName()), "#text");
  EXPECT_EQ(text->SetAttribute(Text("a"), Text("v")), 0x10001u);
  EXPECT_FALSE(text->GetChildNodes());
  auto pi = CUXmlDomProcessingInstructionNode::Create(Text("t"), Text("d"));
  EXPECT_EQ(pi->SetAttribute(Text("a"), Text("v")), 0x10001u);
  CUXmlDomDocumentNode document;
  EXPECT_EQ(document.SetName(Text("n")), 0x10001u);
  EXPECT_EQ(document.SetValue(Text("v")), 0x10001u);
  EXPECT_EQ(document.SetAttribute(Text("a"), Text("v")), 0x10001u);
  // Elements do take attributes, so here the empty key is the reason for the refusal.
  EXPECT_EQ(element->SetAttribute(CUSharedPtr<CUStringWin>(), Text("v")), 0x10001u);
  EXPECT_FALSE(CUXmlDomElementNode::Create(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(CUXmlDomTextNode::Create(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(CUXmlDomProcessingInstructionNode::Create(Text("t"), CUSharedPtr<CUStringWin>()));
}

TEST(CUXmlDom, Descriptions) {
  CUXmlDomDocumentNode document;
  // "Invalid" marks what this kind of node does not have, while a list that exists but is empty
  // shows as Num=0.
  EXPECT_EQ(Utf8(document.Description()),
            "Name:#document\r\nType:Node_Document\r\nValue:Invalid\r\nAttributes:Invalid\r\nChildNodes:Num=0\r\n");
  auto element = CUXmlDomElementNode::Create(Text("E"));
  element->SetAttribute(Text("k"), Text("v"));
  // Unlike the save, the description counts and lists this entry, with nothing after "Attribute:".
  element->GetAttributes()->SetObjectForKey(CUMutableArray::Create(), Text("z"));
  element->GetChildNodes()->AddObject(CUXmlDomTextNode::Create(Text("t")));
  document.GetChildNodes()->AddObject(element);
  // Each level adds one tab: the element's lines have one, its text's lines two.
  EXPECT_EQ(Utf8(document.Description()),
            "Name:#document\r\nType:Node_Document\r\nValue:Invalid\r\nAttributes:Invalid\r\nChildNodes:Num=1\r\n"
            "\tName:E\r\n\tType:Node_Element\r\n\tValue:Invalid\r\n\tAttributes:Num=2\r\n"
            "\t[0]Key:k\r\n\t[0]Attribute:v\r\n\t[1]Key:z\r\n\t[1]Attribute:\r\n\tChildNodes:Num=1\r\n"
            "\t\tName:#text\r\n\t\tType:Node_Text\r\n\t\tValue:t\r\n\t\tAttributes:Invalid\r\n\t\tChildNodes:Invalid\r\n");
}

}  // namespace
