#pragma once
// The system settings, in record order: field (and getter) name, the root-element attribute read
// at load (nullptr: never read, always empty), how it is read, and whether the getter simply
// answers the field (Plain) or is written by hand (Own: joined paths, milliseconds, none).
//
// Reading: Text as stored; Path macro-expanded; Logged read through GetSystemSettingValue, which
// logs a failed read; LoggedPath both.

#define VELMORA_SYSTEM_SETTING_FIELDS(X)                                                           \
  X(AppLogLevel, "app_log_level", Text, Plain)                                                     \
  X(AppLogName, "app_log_name", Text, Plain)                                                       \
  X(AppLogPath, "app_log_path", Path, Plain)                                                       \
  X(AppLogRotateSize, "app_log_rotate_size", Text, Plain)                                          \
  X(AppLogRotateMode, "app_log_rotate_mode", Text, Plain)                                          \
  X(AppGetInfoInterval, nullptr, Text, Plain)                                                      \
  X(MacAddressCheckInterval, "mac_address_check_interval", Text, Plain)                            \
  X(DiscoveryTimeout, "discovery_timeout", Text, Plain)                                            \
  X(SearchTimeout, "search_timeout", Text, Plain)                                                  \
  X(SearchHopCount, "search_hop_count", Text, Plain)                                               \
  X(SearchCancelInterval, "search_cancel_interval", Text, Plain)                                   \
  X(SrvMailNotifyInterval, nullptr, Text, Plain)                                                   \
  X(SrvGetStopReqInterval, nullptr, Text, Plain)                                                   \
  X(SrvLogLevel, nullptr, Text, Plain)                                                             \
  X(SrvLogName, nullptr, Text, Plain)                                                              \
  X(SrvLogPath, nullptr, Text, Plain)                                                              \
  X(SrvLogRotateMode, nullptr, Text, Plain)                                                        \
  X(SrvLogRotateSize, nullptr, Text, Plain)                                                        \
  X(SrvName, nullptr, Text, Plain)                                                                 \
  X(SrvPath, nullptr, Text, Own)                                                                   \
  X(QueMonName, nullptr, Text, Plain)                                                              \
  X(QueMonPath, nullptr, Text, Plain)                                                              \
  X(SendMailName, nullptr, Text, Plain)                                                            \
  X(SendMailPath, nullptr, Text, Plain)                                                            \
  X(MngPrinterName, "mng_printer_name", Text, Plain)                                               \
  X(MngPrinterPath, "mng_printer_path", Path, Plain)                                               \
  X(Reserved27, nullptr, Text, Own)                                                                \
  X(Reserved28, nullptr, Text, Own)                                                                \
  X(PrinterStatusPath, nullptr, Text, Plain)                                                       \
  X(MailPath, nullptr, Text, Plain)                                                                \
  X(MailConfigName, nullptr, Text, Plain)                                                          \
  X(MailServerInfoName, nullptr, Text, Plain)                                                      \
  X(MailServerResponseName, nullptr, Text, Plain)                                                  \
  X(PeriodicalPrinterStatusPath, nullptr, Text, Plain)                                             \
  X(ScheduleConfigPath, nullptr, Text, Plain)                                                      \
  X(MailScheduleConfigName, nullptr, Text, Plain)                                                  \
  X(ReadMailScheduleInterval, nullptr, Text, Plain)                                                \
  X(CalibScheduleLogPath, nullptr, Text, Plain)                                                    \
  X(CalibScheduleConfigPath, nullptr, Text, Plain)                                                 \
  X(CalibScheduleResultPath, nullptr, Text, Plain)                                                 \
  X(CalibScheduleConfigName, nullptr, Text, Plain)                                                 \
  X(LastCalibScheduleConfigName, nullptr, Text, Plain)                                             \
  X(CalibScheduleLogDispCount, nullptr, Text, Plain)                                               \
  X(CalibScheduleLogRotateMode, nullptr, Text, Plain)                                              \
  X(CalibScheduleLogRotateSize, nullptr, Text, Plain)                                              \
  X(ReadCalibScheduleInterval, nullptr, Text, Plain)                                               \
  X(PeriodicalCalibrationPath, nullptr, Text, Plain)                                               \
  X(PeriodicalCalibrationName, nullptr, Text, Plain)                                               \
  X(CommonModulePath, "common_module_path", Path, Own)                                             \
  X(ComErrorRetryCount, "com_err_retry_cnt", Text, Plain)                                          \
  X(ComErrorRetryInterval, "com_err_retry_interval", Text, Plain)                                  \
  X(SupportPrinterListVersion, "support_printerlist_version", Text, Plain)                         \
  X(ProgressBaseTime, "progress_base_time", Text, Plain)                                           \
  X(TimeoutWaitMultiPrinterInfo, "timeout_wait_multi_printerInfo", Text, Plain)                    \
  X(JobMonitorCheckInterval, "job_monitor_check_interval", Text, Plain)                            \
  X(JobMonitoringInterval, "job_monitoring_interval", Text, Plain)                                 \
  X(PushResultLogPath, "push_result_log_path", Path, Plain)                                        \
  X(PushResultLogName, "push_result_log_name", Text, Plain)                                        \
  X(PushResultLogDispCount, "push_result_log_disp_count", Logged, Plain)                           \
  X(PushResultLogRotateMode, "push_result_log_rotate_mode", Text, Plain)                           \
  X(PushResultLogRotateSize, "push_result_log_rotate_size", Text, Plain)                           \
  X(PushConfigPath, "push_config_path", Path, Plain)                                               \
  X(PushConfigName, "push_config_name", Text, Plain)                                               \
  X(ProxyConfigPath, "proxy_config_path", Path, Plain)                                             \
  X(ProxyConfigName, "proxy_config_name", Text, Plain)                                             \
  X(SupportPushConfigListVersion, "support_pushconfiglist_version", Logged, Plain)                 \
  X(MaxRetryCountForPushServerComm, "max_retry_count_for_push_server_comm", Text, Plain)           \
  X(RetryIntervalForPushServerCommMsec, "retry_interval_for_push_server_comm_msec", Logged, Plain) \
  X(PushServerResolveTimeoutMsec, "push_server_resolve_timeout_msec", Logged, Plain)               \
  X(PushServerConnectTimeoutMsec, "push_server_connect_timeout_msec", Logged, Plain)               \
  X(PushServerSendTimeoutMsec, "push_server_send_timeout_msec", Logged, Plain)                     \
  X(PushServerReceiveTimeoutMsec, "push_server_receive_timeout_msec", Logged, Plain)               \
  X(PipeNameWatchJobqueIn, "pipe_name_watchjobque_in", Text, Plain)                                \
  X(PipeNameWatchJobqueOut, "pipe_name_watchjobque_out", Text, Plain)                              \
  X(PipeNameGetJobqueOut, "pipe_name_getjobque_out", Text, Plain)                                  \
  X(PipeConnectionTimeOut, "pipe_connection_timeout", Text, Own)                                   \
  X(PipeCommunicatingTimeout, "pipe_communicating_timeout", Text, Own)                             \
  X(PipeConnectionRetryCount, "pipe_connection_retry_count", Text, Plain)                          \
  X(InputPipeBufferSize, "input_pipe_buffer_size", Text, Plain)                                    \
  X(OutputPipeBufferSize, "output_pipe_buffer_size", Text, Plain)                                  \
  X(PipeConnectableMaxClients, "pipe_connectable_max_clients", Text, Plain)                        \
  X(WatchJobqueName, "watch_jobque_name", Logged, Plain)                                           \
  X(WatchJobquePath, "watch_jobque_path", LoggedPath, Plain)                                       \
  X(GetJobqueName, "get_jobque_name", Logged, Plain)                                               \
  X(GetJobquePath, "get_jobque_path", LoggedPath, Plain)                                           \
  X(QRCodeStringFormatVersion, "qr_code_string_format_version", Logged, Plain)                     \
  X(NonSupportedPrnListName, "unsupported_prn_list_name", Logged, Plain)                           \
  X(PrinterEidPath, "printer_eid_path", LoggedPath, Plain)                                         \
  X(CommunEnvName, "commun_env_name", Logged, Own)                                                 \
  X(SecureConnectionType, "SMTPSecureConnectionType", Logged, Plain)                               \
  X(UseTlsVersion, "SMTPUseTLSVersion", Logged, Plain)
