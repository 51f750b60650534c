#pragma once
// Command sequences: one run of an operation against one printer (pre-check, start, body, end
// requests, repeats after time-outs), handing the transport session to the response filter.
//
// Usage by an export:
//   CSequence* seq = CSequenceGenerator::generate(type, nullptr, false);
//   CSimpleRequest request("print", type, seq->getJobDescription(), QOLTSEQ_STEP_BODY);
//   request.addParam(...);
//   unsigned r = seq->startAll(&request, config, &filter);
//   ... read filter ...; delete seq;  (filter destroyed last: it owns the session)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/request.h"
#include "qoltseq/response_filter.h"
#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"

class CPicottMng;

// Mode bits of a sequence.
enum : uint32_t {
  QOLTSEQ_MODE_PRECHECK_EXCLUSIVE = 0x01,  // pre-check on exclusive connections (default)
  QOLTSEQ_MODE_PRECHECK_SHARED = 0x02,     // pre-check on shared connections
  QOLTSEQ_MODE_PRECHECK_FAIL_IGNORED = 0x08,
  QOLTSEQ_MODE_WAIT_WITHOUT_ANSWER = 0x10,  // response-wait callbacks also without an answer
  QOLTSEQ_MODE_RETRYFLAG_16 = 0x20,         // extended retry flag bit 16 on every request
  QOLTSEQ_MODE_RETRYFLAG_17 = 0x40,         // bit 17 except on the pre-check; "print" GetStatus
                                            // is no longer exempt from the pre-check
};

// Repeat budget and pause of startAll for a connection record.
struct SequenceRepeatPolicy {
  unsigned budget = 0;  // repeats after a time-out (runs = budget + 1 at most)
  unsigned pauseMs = 1000;
};
SequenceRepeatPolicy sequenceRepeatPolicy(const _tagPipsConfig* config);

// Connection record and retry pairs for the transport; 0 or a result code. Type 6 names are
// resolved first.
unsigned convertCommConfig(const _tagPipsConfig* config, _tagConnectInfo* connection, _tagCommRetry* retry,
                           _tagCommRetry* retry2);

class CSequence {
 public:
  CSequence();
  CSequence(const CSequence&) = delete;
  CSequence& operator=(const CSequence&) = delete;
  virtual ~CSequence();  // destroys a session it still holds

  // One run; the filter is required. Afterwards the filter owns the session when answers were
  // linked to it; a second call gives 1.
  virtual unsigned startAll(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter) = 0;
  virtual void setPasswordDecodeLogic(PasswordDecodeLogic logic);
  virtual void setEncryptDataLogic(EncryptDataLogic logic, const char* argument);
  virtual void setParam(const char* param);  // not copied
  virtual const char* getParam() const;
  virtual const char* getJobDescription() const;  // pass to the request's constructor
  virtual void addStartParam(const node_t& node);
  // Callback records and filters are borrowed; they must outlive startAll.
  virtual void setEndSeqCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter);
  virtual void setBodySeqCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter);
  virtual void setBodyRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter);
  virtual void setStartRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter);
  virtual void setStartExpRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter);
  virtual void setJobConf(const std::vector<node_t>& list);
  virtual void setMode(uint32_t mode);
  virtual uint32_t getMode() const;
  virtual unsigned readFixedJobDescription();

  CPicottMng* getSession() const { return m_session; }

 protected:
  struct CallbackSlot {
    tagPIPS_PROGRESS_CALLBACK_INFO* info = nullptr;
    CResponseFilter* filter = nullptr;
  };

  CPicottMng* m_session;
  const char* m_param = nullptr;
  char m_jobDescription[37] = {};
  PasswordDecodeLogic m_passwordDecodeLogic = nullptr;
  EncryptDataLogic m_encryptDataLogic = nullptr;
  std::vector<node_t> m_startParams;
  CallbackSlot m_endSeqCallback;
  CallbackSlot m_bodySeqCallback;
  CallbackSlot m_bodyRespCallback;
  CallbackSlot m_startRespCallback;
  CallbackSlot m_startExpRespCallback;
  std::vector<node_t> m_jobConf;
  const char* m_encryptDataArgument = nullptr;
  uint32_t m_mode = QOLTSEQ_MODE_PRECHECK_EXCLUSIVE;

 private:
  friend class CSequenceGenerator;
  bool newJobDescription();
};

class CUnitSeq : public CSequence {
 public:
  unsigned startAll(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter) override;
  virtual unsigned fullSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                unsigned attempt);
  virtual unsigned PreCheck(const _tagPipsConfig* config, CRequest* request, unsigned attempt);
  virtual unsigned startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                 unsigned attempt);
  virtual unsigned bodySequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                unsigned attempt, const char* jobId);
  virtual unsigned endSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt);
  virtual unsigned setjobconfSequence(const _tagPipsConfig* config, unsigned attempt, const char* jobId,
                                      const char* service);
  virtual unsigned sendRequest(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt, const tagPICOTT_CALLBACK_INFO* callbacks,
                               unsigned callbackCount);
  virtual unsigned addAuthData(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt);

 protected:
  // The start-step callbacks (response, expected response); returns how many were filled.
  unsigned startCallbacks(tagPICOTT_CALLBACK_INFO out[2]) const;
  PFN_PICOTT_CALLBACK responseWaitFunction() const;
  // Sends the end request of a job for jobId into a fresh filter.
  unsigned sendEndRequest(CRequest* request, const _tagPipsConfig* config, unsigned attempt,
                          const char* jobId);
  // Before a repeated run: a new host job id, the caller's own job ids, and nothing of the
  // abandoned run left in the filter (its answers name the abandoned job).
  void prepareRepeat(CRequest* request, CResponseFilter* filter);

  std::vector<node_t> m_callerJobIds;  // the request's "qolt:jobID" parameters when startAll began
};

class CSimpleSeq : public CUnitSeq {
 public:
  unsigned addAuthData(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned) override;
};

class CSimpleAuthSeq : public CSimpleSeq {
 public:
  unsigned startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                         unsigned attempt) override;
};

class CJobSeq : public CUnitSeq {
 public:
  unsigned startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                         unsigned attempt) override;
  unsigned bodySequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                        unsigned attempt, const char* jobId) override;
  unsigned endSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                       unsigned attempt) override;
  unsigned setjobconfSequence(const _tagPipsConfig* config, unsigned attempt, const char* jobId,
                              const char* service) override;
  unsigned addAuthData(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned) override;

 protected:
  unsigned sendBodyChain(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                         unsigned attempt, bool encrypt);
};

class CJobAuthSeq : public CJobSeq {
 public:
  unsigned startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                         unsigned attempt) override;
};

class CJobWithEncryptSeq : public CJobSeq {
 public:
  unsigned bodySequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                        unsigned attempt, const char* jobId) override;
};

class CJobAuthWithEncryptSeq : public CJobWithEncryptSeq {
 public:
  unsigned startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                         unsigned attempt) override;
};

class CSequenceGenerator {
 public:
  // A single-use sequence fitting the operation (the caller deletes it), or null on shortage.
  // newJobDescription fills the job description with a new GUID text.
  static CSequence* generate(E_QOLTOP_TYPE type, const char* param, bool newJobDescription);
};

// Callbacks handed to the transport (arguments as the sequence sets them up).
// arg1 CResponseFilter* (may be null), arg2 tagPIPS_PROGRESS_CALLBACK_INFO*.
unsigned waitResponseCallback(_tagCmdSpec* answer, void* filter, void* info);
unsigned waitResponseCallback_including_void_read(_tagCmdSpec* answer, void* filter, void* info);
// arg1 uint32_t* progress counter, arg2 tagPIPS_PROGRESS_CALLBACK_INFO*.
unsigned senddataProgressCallback(_tagCmdSpec* answer, void* counter, void* info);
// arg1 CDataSizeFilter*, arg2 uint32_t* size out.
unsigned datasizeResponseCallback(_tagCmdSpec* answer, void* filter, void* size);
