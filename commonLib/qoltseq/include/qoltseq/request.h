#pragma once
// Command requests: one operation of one service with its parameters and application data, and
// their conversion into the transport's command record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "velmora/qolt_transport.h"

class CResponseFilter;
class CRequest;

// Checks a step's answers beyond "qolt:response"; its result code becomes the step's result.
class CResponseChecker {
 public:
  virtual ~CResponseChecker() = default;
  virtual unsigned check(CResponseFilter* filter, CRequest* request) = 0;
};

// Owns one command record filled from a request: releases its parameter trees, forgets (does not
// free) the lent application data.
class cmdspec_autoptr {
 public:
  cmdspec_autoptr();
  cmdspec_autoptr(const cmdspec_autoptr&) = delete;
  cmdspec_autoptr& operator=(const cmdspec_autoptr&) = delete;
  virtual ~cmdspec_autoptr();
  // The record to fill; anything filled earlier is released first.
  virtual _tagCmdSpec* subst();
  operator const _tagCmdSpec*() const { return &m_spec; }

 private:
  void release();
  _tagCmdSpec m_spec;
};

using PasswordDecodeLogic = int (*)(const char*, char**);
using EncryptDataLogic = unsigned (*)(const unsigned char*, unsigned char*, const char*, const char*,
                                      const std::vector<std::pair<std::string, std::string>>&, char**);

class CRequest {
 public:
  // jobDescription is not copied and must outlive the request; a non-empty one becomes the
  // CDATA parameter "qolt:job_description".
  CRequest(const char* service, E_QOLTOP_TYPE operation, const char* jobDescription, E_QOLTSEQ_STEP step);
  CRequest(const CRequest&) = delete;
  CRequest& operator=(const CRequest&) = delete;
  virtual ~CRequest();  // does not delete the chained requests

  // A new request of the same service, operation, job description and step carrying this one's
  // job id; null on shortage. The caller deletes it.
  virtual CRequest* ThinReplication() const = 0;
  virtual _tagCmdSpec* get(_tagCmdSpec* record) = 0;
  virtual const _tagCmdSpec* get(cmdspec_autoptr* holder);
  virtual const char* getOperationString() const;
  virtual const char* getService() const;
  virtual bool addParam(const char* name, const char* value);
  virtual bool addParam(const node_t& node);
  virtual bool addParam(const std::vector<node_t>& list);
  virtual bool addParamAllowSameKey(const node_t& node);
  virtual bool addAuthParam(const node_t& node);
  virtual bool copyAppData(const unsigned char* data, uint32_t size);
  virtual bool setAppDataPath(const char* path, uint32_t chunkSize);
  virtual void addTail(CRequest* request);
  virtual unsigned addAuthData(const std::vector<std::pair<std::string, std::string>>& challenge,
                               const char* param, PasswordDecodeLogic passwordDecodeLogic);
  virtual bool addChallengeDataQuery();
  virtual bool setJobId(const char* jobId);
  virtual std::string getJobId() const;
  virtual void refreshHostJobId();
  virtual void setStep(E_QOLTSEQ_STEP step);
  virtual E_QOLTOP_TYPE getOperation() const;
  virtual CRequest* getNext() const;
  virtual void setPreCheck(bool preCheck);
  virtual bool isPreCheck() const;
  virtual void setChecker(CResponseChecker* checker);
  virtual CResponseChecker* getChecker() const;
  virtual unsigned addEncryptedDataParam(const char* jobId,
                                         const std::vector<std::pair<std::string, std::string>>& challenge,
                                         const char* encryptArgument, EncryptDataLogic encryptLogic);
  virtual const char* getFormat() const;
  // Builds record's parameter array; 0, or 7 on shortage.
  virtual unsigned setParamSet(_tagCmdSpec* record) const;
  virtual uint32_t getBidiSetting() const;
  // Index of the first parameter of that name, or the parameter count.
  virtual size_t findParam(const char* name) const;
  virtual void initializeHostJobId();
  virtual bool validJobId(uint32_t id) const;

  // Accessors for derived requests and tests.
  E_QOLTSEQ_STEP getStep() const { return m_step; }
  uint32_t getHostJobId() const { return hostJobId(); }
  const char* getJobDescription() const { return m_jobDescription; }
  const std::vector<node_t>& getParams() const { return m_params; }

  // The "qolt:jobID" parameters as they stand, and their restoration in place of whatever stands
  // then: a repeated run of a sequence starts from the ids its caller set, never from ids an
  // abandoned run added.
  std::vector<node_t> jobIdParams() const;
  void restoreJobIdParams(const std::vector<node_t>& saved);

 protected:
  const unsigned char* appData() const { return m_appData; }
  uint32_t appDataSize() const { return m_appDataSize; }
  const std::string& appDataPath() const { return m_appDataPath; }
  uint32_t appDataChunkSize() const { return m_appDataChunkSize; }
  std::vector<node_t>& mutableParams() { return m_params; }  // CRawRequest appends as read

 private:
  std::string m_service;
  E_QOLTOP_TYPE m_operation;
  E_QOLTSEQ_STEP m_step;
  std::vector<node_t> m_params;
  std::vector<node_t> m_authParams;
  unsigned char* m_appData = nullptr;
  uint32_t m_appDataSize = 0;
  std::string m_appDataPath;
  uint32_t m_appDataChunkSize = 0;
  const char* m_jobDescription;
  // Drawn when first asked for (0 until then): most requests never carry it, and each draw asks
  // the kernel for randomness.
  uint32_t hostJobId() const;
  uint32_t drawHostJobId() const;
  mutable uint32_t m_hostJobId = 0;
  CRequest* m_next = nullptr;
  CResponseChecker* m_checker = nullptr;
  bool m_preCheck = false;
};

class CSimpleRequest : public CRequest {
 public:
  using CRequest::CRequest;
  using CRequest::get;
  CRequest* ThinReplication() const override;
  _tagCmdSpec* get(_tagCmdSpec* record) override;
};
