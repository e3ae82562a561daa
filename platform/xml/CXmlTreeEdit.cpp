/*
 * Links, unlinks, creates and copies nodes of libxml2 trees and keeps each namespace in use
 * declared where it is used. An edit first checks its arguments, then takes the node from its old
 * place, carries it into the target's tree, links it and last reconciles namespaces, which are
 * looked up through the parents. Nodes taken out become orphans of their tree instead of being
 * freed. Declarations made here to keep names valid carry a layer mark: they may be dropped once
 * the scope above repeats them, and they do not count as attributes.
 */
#include "platform/xml/CXmlTreeEdit.h"

#include "platform/xml/CXmlRuntime.h"
#include "platform/xml/XmlUtf8.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

namespace XmlImpl {

namespace {

const xmlChar* Chars(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

bool SameText(const xmlChar* a, const xmlChar* b)
{
    return XmlView(a) == XmlView(b);
}

bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node)
{
    for (const xmlNode* n = node; n != nullptr; n = n->parent) {
        if (n == candidate)
            return true;
    }
    return false;
}

// A name of ASCII letters, digits, '_', '-' and '.' that starts with a
// letter or '_', with at most one ':' between two such parts: what nearly
// every element and attribute name is, and a valid qualified name without
// asking libxml2.
bool IsPlainAsciiName(std::string_view name)
{
    auto isStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto isPart = [&isStart](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    bool colonSeen = false;
    // Set at the start and after a colon, where digits, '-' and '.' are not allowed. "p:item"
    // passes; "", ":a", "a:", "a:1" and "a:b:c" do not, the empty name and "a:" because the flag
    // is still set at the end. A false here only sends the caller to libxml2's own check.
    bool atStart = true;
    for (const char c : name) {
        if (c == ':') {
            if (colonSeen || atStart)
                return false;
            colonSeen = true;
            atStart = true;
        } else if (atStart ? !isStart(c) : !isPart(c)) {
            return false;
        } else {
            atStart = false;
        }
    }
    return !atStart;
}

// The declaration a prefix (none: the default namespace) has at a node.
xmlNsPtr InScope(xmlNodePtr node, const xmlChar* prefix)
{
    // xmlSearchNs climbs through the parents and gives the nearest declaration. A detached element
    // has no parent, and nothing is in scope there.
    return node ? xmlSearchNs(node->doc, node, prefix) : nullptr;
}

xmlNsPtr OwnDeclaration(xmlNodePtr element, const xmlChar* prefix)
{
    // Looks at this element's own list alone, not at its ancestors.
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (prefix ? (ns->prefix && SameText(ns->prefix, prefix)) : ns->prefix == nullptr)
            return ns;
    }
    return nullptr;
}

// Declares href on the element under the prefix when it is free there, or
// under a made-up prefix. An attribute needs a prefix and must not hide a
// binding of the same prefix that the element or its other attributes use.
xmlNsPtr Declare(xmlNodePtr element, const xmlChar* href, const xmlChar* prefix, bool forAttribute)
{
    std::string candidate = prefix ? std::string(XmlView(prefix)) : std::string();
    bool hasPrefix = prefix != nullptr;
    // With "p" already declared here for another URI, the first round fails and sets "ns0"; the
    // next declares ns0, or goes on to "ns1" if that is taken as well.
    for (int attempt = 0;; ++attempt) {
        // An attribute without a prefix skips the first round, since an unprefixed attribute is in
        // no namespace and the default declaration cannot serve it.
        if (hasPrefix || !forAttribute) {
            const xmlChar* p = hasPrefix ? XmlChars(candidate) : nullptr;
            xmlNsPtr own = OwnDeclaration(element, p);
            if (own != nullptr && SameText(own->href, href))
                return own;
            xmlNsPtr bound = forAttribute ? InScope(element, p) : nullptr;
            // xmlNewNs returns null for a prefix the element itself already declares, which would
            // be taken for lack of memory below; so an own declaration rules the candidate out.
            const bool free = own == nullptr && (bound == nullptr || SameText(bound->href, href));
            // Both prefixes are reserved by the namespaces standard.
            if (free && !(hasPrefix && (candidate == "xml" || candidate == "xmlns"))) {
                xmlNsPtr ns = xmlNewNs(element, href, p);
                if (ns == nullptr)
                    throw std::bad_alloc();
                MarkLayerDeclaration(ns, true);
                return ns;
            }
        }
        candidate = "ns" + std::to_string(attempt);
        hasPrefix = true;
    }
}

// The namespace a node of the element (the element itself or one of its
// attributes) uses in place of ns: ns when it is in scope, the declaration in
// scope with its prefix and URI, or a new declaration on the element.
xmlNsPtr UsableAt(xmlNodePtr element, xmlNsPtr ns, bool forAttribute)
{
    // After a move ns may still belong to an element the node has left. The declaration found in
    // scope is therefore the one returned, even where its text is equal to that of ns.
    xmlNsPtr bound = InScope(element, ns->prefix);
    if (bound == ns || (bound != nullptr && SameText(bound->href, ns->href)))
        return bound;
    return Declare(element, ns->href, ns->prefix, forAttribute);
}

template <typename Visit>
void ForEachElementAndAttribute(xmlNodePtr top, Visit visit)
{
    // A top that is no element, such as a text or a lone attribute, is not visited at all.
    if (top->type != XML_ELEMENT_NODE)
        return;
    visit(top);
    for (xmlAttrPtr attribute = top->properties; attribute; attribute = attribute->next)
        visit(reinterpret_cast<xmlNodePtr>(attribute));
    for (xmlNodePtr child = top->children; child; child = child->next)
        ForEachElementAndAttribute(child, visit);
}

void ReplaceNamespaceUses(xmlNodePtr top, xmlNsPtr from, xmlNsPtr to)
{
    ForEachElementAndAttribute(top, [from, to](xmlNodePtr node) {
        if (node->ns == from)
            node->ns = to;
    });
}

// A layer declaration that the scope above makes anyway goes.
void DropRedundantDeclarations(xmlNodePtr element)
{
    xmlNsPtr previous = nullptr;
    xmlNsPtr ns = element->nsDef;
    while (ns != nullptr) {
        // Read before ns can be freed below.
        xmlNsPtr next = ns->next;
        bool redundant = false;
        xmlNsPtr above = IsLayerDeclaration(ns) ? InScope(element->parent, ns->prefix) : nullptr;
        if (IsLayerDeclaration(ns)) {
            // xmlns="" repeats the scope when no default namespace is above it or the one above is
            // empty too. Another declaration repeats it when its prefix has the same URI above.
            const bool undeclaresDefault = ns->prefix == nullptr && XmlView(ns->href).empty();
            redundant = undeclaresDefault ? (above == nullptr || XmlView(above->href).empty())
                                          : (above != nullptr && SameText(above->href, ns->href));
        }
        if (redundant) {
            // Has to come before the free, or nodes of the sub-tree would point at freed memory.
            // For a dropped xmlns="" there may be nothing above, and its users then get no
            // namespace.
            ReplaceNamespaceUses(element, ns, above);
            if (previous)
                previous->next = next;
            else
                element->nsDef = next;
            ns->next = nullptr;
            xmlFreeNs(ns);
        } else {
            previous = ns;
        }
        ns = next;
    }
}

// A name "p:local" without namespace takes the namespace p has here.
void ResolvePrefixedName(xmlNodePtr node, xmlNodePtr scope)
{
    std::string_view name = XmlView(node->name);
    const auto colon = name.find(':');
    // A colon at either end makes no prefixed name, so such a name stays as it is.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size())
        return;
    const std::string prefix(name.substr(0, colon));
    xmlNsPtr bound = InScope(scope, XmlChars(prefix));
    // An unbound prefix leaves the whole "p:local" as the name, so QualifiedName gives the same
    // text before and after a later resolution.
    if (bound == nullptr || XmlView(bound->href).empty())
        return;
    // Copied out first, because xmlNodeSetName releases the old name that the view points into.
    const std::string local(name.substr(colon + 1));
    xmlNodeSetName(node, XmlChars(local));
    node->ns = bound;
}

void FixElementNamespace(xmlNodePtr element)
{
    xmlNsPtr ns = element->ns;
    if (ns == nullptr) {
        ResolvePrefixedName(element, element);
        if (element->ns != nullptr || OwnDeclaration(element, nullptr) != nullptr)
            return;
        // An element in no namespace under a default namespace says so.
        xmlNsPtr inherited = InScope(element->parent, nullptr);
        // Below an element with xmlns="urn:a", an element without namespace would be read back as
        // one of urn:a if xmlns="" were not written on it.
        if (inherited != nullptr && !XmlView(inherited->href).empty()) {
            xmlNsPtr undeclare = xmlNewNs(element, Chars(""), nullptr);
            if (undeclare == nullptr)
                throw std::bad_alloc();
            MarkLayerDeclaration(undeclare, true);
        }
        return;
    }
    element->ns = UsableAt(element, ns, false);
}

// A prefixed declaration of href in scope at the element that no nearer one
// hides.
xmlNsPtr PrefixedInScope(xmlNodePtr element, const xmlChar* href)
{
    for (xmlNodePtr n = element; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            // If p means urn:a further up but urn:b nearer by, the search for p from the element
            // gives the nearer one, and the outer declaration is passed over although its URI
            // fits.
            if (ns->prefix != nullptr && SameText(ns->href, href) && InScope(element, ns->prefix) == ns)
                return ns;
        }
    }
    return nullptr;
}

void FixAttributeNamespace(xmlNodePtr attribute, xmlNodePtr element)
{
    xmlNsPtr ns = attribute->ns;
    if (ns == nullptr) {
        ResolvePrefixedName(attribute, element);
        return;
    }
    // Written without a prefix the attribute would lose its namespace. It takes a prefixed
    // declaration of the URI that is in scope, or a new one such as ns0.
    if (ns->prefix == nullptr) {
        xmlNsPtr bound = PrefixedInScope(element, ns->href);
        attribute->ns = bound ? bound : Declare(element, ns->href, nullptr, true);
        return;
    }
    attribute->ns = UsableAt(element, ns, true);
}

// After a node landed: every namespace it or its descendants use is declared
// in scope, and layer declarations that repeat the scope are gone.
void ReconcileElement(xmlNodePtr element)
{
    // Dropped first, so that the steps below see the scope as it will stay. The element is done
    // before its children, whose lookups climb through its declarations.
    DropRedundantDeclarations(element);
    FixElementNamespace(element);
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        FixAttributeNamespace(reinterpret_cast<xmlNodePtr>(attribute), element);
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            ReconcileElement(child);
    }
}

void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    // Linked by hand because xmlAddChild merges a text with a neighbouring text and frees the
    // added node, which a handle may still refer to. Without before the child goes to the end.
    child->parent = parent;
    if (before != nullptr) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

void LinkAttribute(xmlNodePtr element, xmlAttrPtr attribute)
{
    attribute->parent = element;
    attribute->next = nullptr;
    attribute->prev = nullptr;
    // Appends without looking for an attribute of the same name; the callers search for one
    // afterwards and take it out.
    if (element->properties == nullptr) {
        element->properties = attribute;
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last->next)
        last = last->next;
    last->next = attribute;
    attribute->prev = last;
}

// Takes the node out of its parent (it becomes an orphan of its tree) or out
// of the orphans (it is about to be linked).
void Unlink(xmlNodePtr node, CXmlTree& tree, bool becomesOrphan)
{
    // A node without a parent is an orphan already. If it is about to be linked it has to leave
    // the orphans, or the tree's destructor would free it there and once more with the document.
    if (node->parent != nullptr) {
        // The node's namespace pointers still lead to declarations on its former ancestors, which
        // is why an insertion ends with a reconciliation.
        xmlUnlinkNode(node);
        tree.ChildrenChanged();
        if (becomesOrphan)
            tree.AddOrphan(node);
    } else if (!becomesOrphan) {
        tree.RemoveOrphan(node);
    }
}

// Entity references in a moved sub-tree point at the declarations of their
// new document (or at none).
void RelinkEntityReferences(xmlNodePtr node, xmlDocPtr doc)
{
    if (node->type == XML_ENTITY_REF_NODE) {
        // The children of a reference are the entity's declaration, which the reference does not
        // own. It is null when the new document does not declare the entity. The walk stops here
        // so as not to run into the declaration.
        auto entity = reinterpret_cast<xmlNodePtr>(xmlGetDocEntity(doc, node->name));
        node->children = entity;
        node->last = entity;
        return;
    }
    if (node->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
            RelinkEntityReferences(reinterpret_cast<xmlNodePtr>(attribute), doc);
    }
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        for (xmlNodePtr child = node->children; child; child = child->next)
            RelinkEntityReferences(child, doc);
    }
}

// Moves a node (detached from everything) into another tree.
void MoveToTree(xmlNodePtr node, const std::shared_ptr<CXmlTree>& from, const std::shared_ptr<CXmlTree>& to)
{
    if (from == to)
        return;
    // Sets the document pointer throughout the sub-tree; the entity references are then looked up
    // in that new document.
    xmlSetTreeDoc(node, to->Doc());
    RelinkEntityReferences(node, to->Doc());
    CXmlNodeRef::Rehome(node, to);
    // Places are found by node address, so an entry left behind could later answer for a different
    // node at the same address.
    ForEachElementAndAttribute(node, [&from](xmlNodePtr moved) { from->ForgetPosition(moved); });
}

void UnlinkChildrenAsOrphans(xmlNodePtr node, CXmlTree& tree)
{
    // Each call moves the head of the list on, so the loop ends. The children become separate
    // orphans and each keeps its own sub-tree.
    while (node->children != nullptr)
        Unlink(node->children, tree, true);
}

bool IsDeclarationName(std::string_view name)
{
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

HRESULT DeclareFromAttribute(xmlNodePtr element, xmlNodePtr attribute)
{
    const std::string_view name = XmlView(attribute->name);
    const std::string value = CXmlTreeEdit::AttributeValue(attribute);
    // "xmlns:p" has its prefix from position 6 on; plain "xmlns" has none and declares the default
    // namespace.
    const std::string prefix = name.size() > 6 ? std::string(name.substr(6)) : std::string();
    const bool hasPrefix = name.size() > 6;
    // A prefix cannot be bound to the empty URI, and xml and xmlns are reserved. An empty value is
    // accepted for the default namespace, where it means none.
    if (hasPrefix &&
        (value.empty() || prefix == "xml" || prefix == "xmlns" || xmlValidateNCName(XmlChars(prefix), 0) != 0))
        return E_INVALIDARG;
    const xmlChar* p = hasPrefix ? XmlChars(prefix) : nullptr;
    if (xmlNsPtr own = OwnDeclaration(element, p)) {
        // A declaration with another URI is not rewritten, since nodes may be using it. One with
        // the same URI just loses its layer mark and counts as an attribute from then on.
        if (!SameText(own->href, XmlChars(value)))
            return E_FAIL;
        MarkLayerDeclaration(own, false);
        return S_OK;
    }
    if (xmlNewNs(element, XmlChars(value), p) == nullptr)
        throw std::bad_alloc();
    return S_OK;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const xmlChar* localName, const xmlNs* ns, const xmlAttr* except)
{
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        // except is the attribute that was just linked, which would otherwise be found as its own
        // duplicate. The prefix plays no part: p:a and q:a are the same attribute when both
        // prefixes have the same URI.
        if (attribute == except || !SameText(attribute->name, localName))
            continue;
        const bool sameNamespace = (attribute->ns == nullptr && ns == nullptr) ||
                                   (attribute->ns && ns && SameText(attribute->ns->href, ns->href));
        if (sameNamespace)
            return attribute;
    }
    return nullptr;
}

// The layer marks of the original's declarations carry over to the copy;
// declarations that libxml2 added to the copy are the layer's.
void CopyDeclarationMarks(const xmlNode* original, xmlNodePtr copy)
{
    if (original->type != XML_ELEMENT_NODE || copy->type != XML_ELEMENT_NODE)
        return;
    const xmlNs* from = original->nsDef;
    // Both lists run in step, as libxml2 copies the declarations in their order. Where the
    // original's list has ended, the rest was added for the copy and gets the mark.
    for (xmlNsPtr ns = copy->nsDef; ns; ns = ns->next) {
        MarkLayerDeclaration(ns, from ? IsLayerDeclaration(from) : true);
        if (from)
            from = from->next;
    }
    const xmlNode* o = original->children;
    // Stops at the shorter list, so a copy without children ends the walk at once.
    for (xmlNodePtr c = copy->children; c && o; c = c->next, o = o->next)
        CopyDeclarationMarks(o, c);
}

}  // namespace

xmlNodePtr CXmlTreeEdit::NewAttribute(xmlDocPtr doc, const std::string& name, std::string_view value)
{
    // The name is kept whole even with a prefix, and no namespace is set; FixAttributeNamespace
    // resolves it once the attribute is put on an element.
    xmlAttrPtr attribute = xmlNewDocProp(doc, XmlChars(name), nullptr);
    if (attribute == nullptr)
        throw std::bad_alloc();
    auto node = reinterpret_cast<xmlNodePtr>(attribute);
    // A short value (a number, a flag, a name) is kept in the text node
    // itself, where the parser keeps short texts of a compact tree: libxml2
    // knows that place and neither frees it nor writes through it.
    static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(xmlAttrPtr));
    // With 8-byte pointers the two adjacent fields hold 16 bytes: a value of 15 bytes fits with
    // its closing zero, one of 16 is allocated. A text node uses neither field for anything else.
    const bool compact = value.size() < sizeof(xmlAttrPtr) + sizeof(xmlNsPtr);
    xmlNodePtr text = compact ? xmlNewDocTextLen(doc, nullptr, 0)
                              : xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(value.data()),
                                                 static_cast<int>(value.size()));
    if (text == nullptr) {
        // Nothing owns the attribute yet, so it is freed here.
        xmlFreeProp(attribute);
        throw std::bad_alloc();
    }
    if (compact) {
        auto inPlace = reinterpret_cast<xmlChar*>(&text->properties);
        std::memcpy(inPlace, value.data(), value.size());
        inPlace[value.size()] = 0;
        text->content = inPlace;
    }
    LinkChild(node, text, nullptr);
    return node;
}

std::string CXmlTreeEdit::QualifiedName(const xmlNode* node)
{
    std::string name;
    // A node in a default namespace has no prefix, so its name comes out bare.
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        name = XmlView(node->ns->prefix);
        name += ':';
    }
    name += XmlView(node->name);
    return name;
}

std::string CXmlTreeEdit::AttributeValue(const xmlNode* attribute)
{
    std::string value;
    for (const xmlNode* child = attribute->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            value += XmlView(child->content);
    }
    return value;
}

void CXmlTreeEdit::DeclareElementNamespace(xmlNodePtr element, const xmlChar* href, const xmlChar* prefix)
{
    // The declaration may carry another prefix than the one asked for when that is taken on the
    // element.
    element->ns = Declare(element, href, prefix, false);
}

HRESULT CXmlTreeEdit::InsertChild(const CXmlNodeRef& parentRef, const CXmlNodeRef& childRef, xmlNodePtr referenceChild)
{
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    if (parentRef.IsDeclaration() || childRef.IsDeclaration())
        return E_INVALIDARG;
    xmlNodePtr parent = parentRef.Node();
    xmlNodePtr child = childRef.Node();
    // Attributes, document types and whole documents cannot become children; attributes go through
    // SetAttribute.
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE: break;
    default: return E_INVALIDARG;
    }
    if (parent->type == XML_DOCUMENT_NODE) {
        if (child->type != XML_ELEMENT_NODE && child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE)
            return E_INVALIDARG;
        if (child->type == XML_ELEMENT_NODE) {
            xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
            // A document has one root element. Moving that same root among the comments around it
            // is allowed.
            if (root != nullptr && root != child)
                return E_INVALIDARG;
        }
    } else if (parent->type != XML_ELEMENT_NODE) {
        return E_INVALIDARG;
    }
    // A node put below itself would form a ring that is cut off from the tree, and the walks over
    // parents and children would not end.
    if (IsAncestorOrSelf(child, parent))
        return E_INVALIDARG;
    if (referenceChild != nullptr && referenceChild->parent != parent)
        return E_FAIL;
    // Has to return before the unlinking below: a node used as its own reference would be linked
    // to itself.
    if (referenceChild == child)
        return S_OK;

    // Both trees stay alive until the move is complete.
    const std::shared_ptr<CXmlTree> from = childRef.Tree();
    const std::shared_ptr<CXmlTree> to = parentRef.Tree();
    // The refusals are all above this line, so a refused call changes nothing. The node does not
    // become an orphan, because it is linked again at once.
    Unlink(child, *from, false);
    MoveToTree(child, from, to);
    LinkChild(parent, child, referenceChild);
    to->ChildrenChanged();
    // Comes after the linking, since the scope is searched through the new parents.
    if (child->type == XML_ELEMENT_NODE)
        ReconcileElement(child);
    return S_OK;
}

HRESULT CXmlTreeEdit::AppendNewElement(const CXmlNodeRef& parentRef, const std::string& qualifiedName,
                                       const std::string& namespaceURI,
                                       const std::vector<std::pair<std::string, std::string>>& attributes,
                                       xmlNodePtr& created)
{
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    // Stays null on each refusal; it is set once the element is in place.
    created = nullptr;
    if (parentRef.IsDeclaration())
        return E_INVALIDARG;
    xmlNodePtr parent = parentRef.Node();
    if (parent->type == XML_DOCUMENT_NODE) {
        if (xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent)) != nullptr)
            return E_INVALIDARG;
    } else if (parent->type != XML_ELEMENT_NODE) {
        return E_INVALIDARG;
    }
    auto isName = [](const std::string& name) {
        // The cheap test settles ordinary names. Others, such as names with letters beyond ASCII,
        // have to pass both of libxml2's checks.
        return IsPlainAsciiName(name) ||
               (!name.empty() && xmlValidateName(XmlChars(name), 0) == 0 && xmlValidateQName(XmlChars(name), 0) == 0);
    };
    if (!isName(qualifiedName))
        return E_INVALIDARG;
    for (const auto& attribute : attributes) {
        // Without a prefix the attributes are in no namespace, which the shortcut at the end
        // relies on.
        if (!isName(attribute.first) || attribute.first.find(':') != std::string::npos || attribute.first == "xmlns")
            return E_INVALIDARG;
    }

    const std::shared_ptr<CXmlTree>& tree = parentRef.Tree();
    xmlDocPtr doc = tree->Doc();
    xmlNodePtr element = nullptr;
    // Whether the element takes a declaration in scope above it as it is.
    bool declaredAbove = false;
    if (namespaceURI.empty()) {
        // The name stays whole here; a prefix in it is resolved against the parent's scope by
        // ReconcileElement at the end.
        element = xmlNewDocNode(doc, nullptr, XmlChars(qualifiedName), nullptr);
    } else {
        // One element after another splits its name in the same strings.
        thread_local std::string prefix;
        thread_local std::string local;
        const auto colon = qualifiedName.find(':');
        const std::string_view name(qualifiedName);
        // "p:item" gives "p" and "item". A name without a colon leaves the prefix empty, which
        // stands for the default namespace.
        prefix.assign(colon == std::string::npos ? std::string_view() : name.substr(0, colon));
        local.assign(colon == std::string::npos ? name : name.substr(colon + 1));
        element = xmlNewDocNode(doc, nullptr, XmlChars(local), nullptr);
        const xmlChar* prefixChars = prefix.empty() ? nullptr : XmlChars(prefix);
        // Where the parent has the namespace in scope under the prefix, the
        // element uses that declaration: one of its own would be dropped as
        // repeating it once the element is in place.
        xmlNsPtr above = InScope(parent, prefixChars);
        if (element != nullptr && above != nullptr && SameText(above->href, XmlChars(namespaceURI))) {
            element->ns = above;
            declaredAbove = true;
        } else if (element != nullptr) {
            DeclareElementNamespace(element, XmlChars(namespaceURI), prefixChars);
        }
    }
    if (element == nullptr)
        throw std::bad_alloc();
    try {
        for (const auto& [name, value] : attributes) {
            xmlNodePtr attribute = NewAttribute(doc, name, value);
            LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(attribute));
            // Of a name given twice the later value wins: a=1 followed by a=2 leaves a=2. The
            // earlier attribute is unlinked and stays with the tree as an orphan.
            if (xmlAttrPtr replaced =
                    FindAttribute(element, attribute->name, nullptr, reinterpret_cast<xmlAttrPtr>(attribute)))
                Unlink(reinterpret_cast<xmlNodePtr>(replaced), *tree, true);
        }
    } catch (...) {
        // No handle has seen the element yet.
        xmlFreeNode(element);
        throw;
    }
    LinkChild(parent, element, nullptr);
    tree->ChildrenChanged();
    // An element that uses a declaration of its parent's scope, declares
    // nothing itself and has only unprefixed attributes in no namespace is
    // reconciled already.
    if (!declaredAbove)
        ReconcileElement(element);
    created = element;
    return S_OK;
}

HRESULT CXmlTreeEdit::RemoveChild(const CXmlNodeRef& parentRef, const CXmlNodeRef& childRef)
{
    if (parentRef.IsDeclaration() || childRef.IsDeclaration())
        return E_INVALIDARG;
    xmlNodePtr child = childRef.Node();
    // The document type stays: entity references lean on its declarations.
    if (child->parent != parentRef.Node() || child->type == XML_ATTRIBUTE_NODE || child->type == XML_DTD_NODE)
        return E_INVALIDARG;
    // The child lives on as an orphan, so its handle stays usable and it can be inserted again.
    Unlink(child, *childRef.Tree(), true);
    return S_OK;
}

HRESULT CXmlTreeEdit::SetAttribute(const CXmlNodeRef& elementRef, const CXmlNodeRef& attributeRef)
{
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    if (elementRef.IsDeclaration() || elementRef.Node()->type != XML_ELEMENT_NODE)
        return E_INVALIDARG;
    xmlNodePtr element = elementRef.Node();
    if (attributeRef.IsDeclaration()) {
        xmlNsPtr declaration = attributeRef.Declaration();
        if (declaration == nullptr)
            return E_FAIL;
        // The declaration is on this element already.
        if (attributeRef.DeclarationOwner()->Node() == element)
            return S_OK;
        const xmlChar* prefix = declaration->prefix;
        // An element can declare a prefix once: another URI is a conflict, while the same URI
        // turns a declaration of the layer into an attribute.
        if (xmlNsPtr own = OwnDeclaration(element, prefix)) {
            if (!SameText(own->href, declaration->href))
                return E_FAIL;
            MarkLayerDeclaration(own, false);
            return S_OK;
        }
        // The element gets a declaration of its own with the same prefix and URI; the one the
        // handle stands for stays where it is.
        if (xmlNewNs(element, declaration->href, prefix) == nullptr)
            throw std::bad_alloc();
        return S_OK;
    }
    xmlNodePtr attribute = attributeRef.Node();
    if (attribute->type != XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    if (attribute->parent == element)
        return S_OK;
    // An attribute that sits on another element has to be removed there first.
    if (attribute->parent != nullptr)
        return E_FAIL;
    // libxml2 keeps declarations apart from attributes, so a node named xmlns or xmlns:p is turned
    // into a declaration. The node itself is not linked.
    if (attribute->ns == nullptr && IsDeclarationName(XmlView(attribute->name)))
        return DeclareFromAttribute(element, attribute);

    const std::shared_ptr<CXmlTree> from = attributeRef.Tree();
    const std::shared_ptr<CXmlTree> to = elementRef.Tree();
    Unlink(attribute, *from, false);
    MoveToTree(attribute, from, to);
    LinkAttribute(element, reinterpret_cast<xmlAttrPtr>(attribute));
    // Has to come before the search for a duplicate: "p:a" becomes "a" with the URI of p, and only
    // then does it match an attribute that was held under that name and URI.
    FixAttributeNamespace(attribute, element);
    if (xmlAttrPtr replaced =
            FindAttribute(element, attribute->name, attribute->ns, reinterpret_cast<xmlAttrPtr>(attribute)))
        Unlink(reinterpret_cast<xmlNodePtr>(replaced), *to, true);
    return S_OK;
}

HRESULT CXmlTreeEdit::RemoveAttribute(const CXmlNodeRef& elementRef, const std::string& qualifiedName)
{
    if (elementRef.IsDeclaration() || elementRef.Node()->type != XML_ELEMENT_NODE)
        return E_INVALIDARG;
    xmlNodePtr element = elementRef.Node();
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        // Compares the name as written, so "p:a" does not find q:a even when both prefixes have
        // the same URI.
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == qualifiedName) {
            Unlink(reinterpret_cast<xmlNodePtr>(attribute), *elementRef.Tree(), true);
            return S_OK;
        }
    }
    if (IsDeclarationName(qualifiedName)) {
        const std::string prefix = qualifiedName.size() > 6 ? qualifiedName.substr(6) : std::string();
        xmlNsPtr own = OwnDeclaration(element, qualifiedName.size() > 6 ? XmlChars(prefix) : nullptr);
        // A declaration of the layer was no attribute to begin with, so asking for it gives
        // S_FALSE.
        if (own != nullptr && !IsLayerDeclaration(own)) {
            // The binding stays (nodes may use it); it is no attribute any more.
            MarkLayerDeclaration(own, true);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CXmlTreeEdit::SetText(const CXmlNodeRef& ref, const std::string& text)
{
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    if (ref.IsDeclaration()) {
        xmlNsPtr declaration = ref.Declaration();
        // A prefix cannot be bound to the empty URI; the default declaration can.
        if (declaration == nullptr || (declaration->prefix != nullptr && text.empty()))
            return E_FAIL;
        // Nodes point at the declaration itself, so changing its URI in place moves all nodes that
        // use it to the new namespace.
        xmlFree(const_cast<xmlChar*>(declaration->href));
        declaration->href = xmlStrdup(XmlChars(text));
        return S_OK;
    }
    xmlNodePtr node = ref.Node();
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        // The old children are kept as orphans, since handles may refer to them.
        UnlinkChildrenAsOrphans(node, *ref.Tree());
        // An empty text leaves an element without children, while an attribute gets an empty text
        // node.
        if (!text.empty() || node->type == XML_ATTRIBUTE_NODE) {
            // Takes the text literally: an '&' in it stays a character and is not read as the
            // start of a reference.
            xmlNodePtr textNode = xmlNewDocText(node->doc, XmlChars(text));
            if (textNode == nullptr)
                throw std::bad_alloc();
            LinkChild(node, textNode, nullptr);
            ref.Tree()->ChildrenChanged();
        }
        return S_OK;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    // The node keeps its place and only its content changes, so the generation number stays.
    case XML_PI_NODE: xmlNodeSetContent(node, XmlChars(text)); return S_OK;
    default: return E_FAIL;
    }
}

xmlNodePtr CXmlTreeEdit::Clone(const CXmlNodeRef& ref, bool deep)
{
    CXmlErrorSink sink;
    CXmlErrorScope scope(sink);
    CXmlTree& tree = *ref.Tree();
    xmlNodePtr copy = nullptr;
    if (ref.IsDeclaration()) {
        xmlNsPtr declaration = ref.Declaration();
        if (declaration == nullptr)
            return nullptr;
        std::string name = "xmlns";
        if (declaration->prefix) {
            name += ':';
            name += XmlView(declaration->prefix);
        }
        // The copy is an ordinary attribute node named xmlns or xmlns:p, which SetAttribute turns
        // back into a declaration.
        copy = NewAttribute(tree.Doc(), name, XmlView(declaration->href));
    } else {
        xmlNodePtr node = ref.Node();
        switch (node->type) {
        case XML_ELEMENT_NODE:
            // For libxml2, 1 copies the whole sub-tree and 2 copies the element with its
            // attributes and declarations but without children.
            copy = xmlDocCopyNode(node, tree.Doc(), deep ? 1 : 2);
            if (copy != nullptr)
                CopyDeclarationMarks(node, copy);
            break;
        case XML_ATTRIBUTE_NODE:
            // Copied without a target element, the attribute has no scope to take a namespace from
            // and comes back with none; it is set below.
            copy = reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node)));
            if (copy != nullptr)
                xmlSetTreeDoc(copy, tree.Doc());
            if (copy != nullptr && node->ns != nullptr) {
                // The xml prefix is built in and the document supplies its namespace. Another
                // namespace is copied into one that lives as long as the tree, so the copy does
                // not depend on the declaration of the original's element.
                copy->ns = node->ns->prefix && SameText(node->ns->prefix, Chars("xml"))
                               ? xmlSearchNs(tree.Doc(), tree.DocNode(), node->ns->prefix)
                               : tree.FloatingNamespace(node->ns->href, node->ns->prefix);
            }
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_ENTITY_REF_NODE: copy = xmlDocCopyNode(node, tree.Doc(), 1); break;
        default: return nullptr;
        }
    }
    if (copy == nullptr)
        throw std::bad_alloc();
    // From here on the tree owns the copy and frees it at its end, unless an insertion takes it
    // out of the orphans.
    tree.AddOrphan(copy);
    return copy;
}

}  // namespace XmlImpl
