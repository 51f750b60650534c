# Every entry point of the XML parser plug-in; included by test fixtures that rebuild it.
set(XMLPXD_EXPORTS
  CreateDocByBin CreateDocByFile CreateNewDoc DeleteDoc GetXMLandAppDataBin Save GetAppData
  SetAppData DeleteNode GetDocumentElement CreateElement CreateElementWithValue
  GetElementsByElementName GetAllChildElements GetFirstChild GetNextSibling GetParentNode
  CloneElement GetElementName AppendChild RemoveElement ReplaceChild SetElementValue
  GetElementValue GetElementText NodeHasCData GetAttributes GetAttributeName GetAttributeValue
  PutAttributeValue RemoveAttribute SetAttribute SelectNodes SelectNodesInElement
  xpCreateDoc xpXPathSelectNodes xpReadNode xpCloseDoc xpGetLastError xpSerializeDoc
  xpListGetNext xpListGetCount)
