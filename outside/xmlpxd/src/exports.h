#pragma once
// Declarations of every exported entry point with the shared function types, so that a definition
// whose signature drifts from velmora/xmlpxd_api.h fails to compile.

#include "guard.h"

extern "C" {
XPD_API XpdCreateDocByBinFn CreateDocByBin;
XPD_API XpdCreateDocByFileFn CreateDocByFile;
XPD_API XpdCreateNewDocFn CreateNewDoc;
XPD_API XpdDeleteDocFn DeleteDoc;
XPD_API XpdGetXMLandAppDataBinFn GetXMLandAppDataBin;
XPD_API XpdSaveFn Save;
XPD_API XpdGetAppDataFn GetAppData;
XPD_API XpdSetAppDataFn SetAppData;
XPD_API XpdDeleteNodeFn DeleteNode;
XPD_API XpdGetDocumentElementFn GetDocumentElement;
XPD_API XpdCreateElementFn CreateElement;
XPD_API XpdCreateElementWithValueFn CreateElementWithValue;
XPD_API XpdGetElementsByElementNameFn GetElementsByElementName;
XPD_API XpdGetAllChildElementsFn GetAllChildElements;
XPD_API XpdGetFirstChildFn GetFirstChild;
XPD_API XpdGetNextSiblingFn GetNextSibling;
XPD_API XpdGetParentNodeFn GetParentNode;
XPD_API XpdCloneElementFn CloneElement;
XPD_API XpdGetElementNameFn GetElementName;
XPD_API XpdAppendChildFn AppendChild;
XPD_API XpdRemoveElementFn RemoveElement;
XPD_API XpdReplaceChildFn ReplaceChild;
XPD_API XpdSetElementValueFn SetElementValue;
XPD_API XpdGetElementValueFn GetElementValue;
XPD_API XpdGetElementTextFn GetElementText;
XPD_API XpdNodeHasCDataFn NodeHasCData;
XPD_API XpdGetAttributesFn GetAttributes;
XPD_API XpdGetAttributeNameFn GetAttributeName;
XPD_API XpdGetAttributeValueFn GetAttributeValue;
XPD_API XpdPutAttributeValueFn PutAttributeValue;
XPD_API XpdRemoveAttributeFn RemoveAttribute;
XPD_API XpdSetAttributeFn SetAttribute;
XPD_API XpdSelectNodesFn SelectNodes;
XPD_API XpdSelectNodesInElementFn SelectNodesInElement;

XPD_API XpdXpCreateDocFn xpCreateDoc;
XPD_API XpdXpXPathSelectNodesFn xpXPathSelectNodes;
XPD_API XpdXpReadNodeFn xpReadNode;
XPD_API XpdXpCloseDocFn xpCloseDoc;
XPD_API XpdXpGetLastErrorFn xpGetLastError;
XPD_API XpdXpSerializeDocFn xpSerializeDoc;
XPD_API XpdXpListGetNextFn xpListGetNext;
XPD_API XpdXpListGetCountFn xpListGetCount;
}
