/* A stand-in client library. Every entry point the loader binds as required is exported; the
   version-2 array and blob calls are not, as with the real client. Most calls do nothing and
   return 0. The message, SQL-code and statement-information calls answer what a test set up
   through the fake_ calls, so error translation and the statement queries can be checked. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef intptr_t status_t;

#define NOTHING(name) \
  long name(void) { return 0; }

NOTHING(isc_array_gen_sdl) NOTHING(isc_array_get_slice) NOTHING(isc_array_lookup_bounds)
NOTHING(isc_array_lookup_desc) NOTHING(isc_array_set_desc) NOTHING(isc_array_put_slice)
NOTHING(isc_blob_default_desc) NOTHING(isc_blob_gen_bpb) NOTHING(isc_blob_info)
NOTHING(isc_blob_lookup_desc) NOTHING(isc_blob_set_desc) NOTHING(isc_cancel_blob)
NOTHING(isc_close_blob) NOTHING(isc_create_blob) NOTHING(isc_create_blob2) NOTHING(isc_open_blob)
NOTHING(isc_open_blob2) NOTHING(isc_put_segment) NOTHING(isc_put_slice) NOTHING(isc_get_segment)
NOTHING(isc_get_slice) NOTHING(isc_attach_database) NOTHING(isc_create_database)
NOTHING(isc_detach_database) NOTHING(isc_drop_database) NOTHING(isc_database_info)
NOTHING(isc_start_multiple) NOTHING(isc_commit_transaction) NOTHING(isc_commit_retaining)
NOTHING(isc_rollback_transaction) NOTHING(isc_transaction_info) NOTHING(isc_transact_request)
NOTHING(isc_dsql_execute_immediate) NOTHING(isc_dsql_exec_immed2) NOTHING(isc_dsql_execute)
NOTHING(isc_dsql_execute2) NOTHING(isc_dsql_allocate_statement)
NOTHING(isc_dsql_alloc_statement2) NOTHING(isc_dsql_prepare) NOTHING(isc_dsql_set_cursor_name)
NOTHING(isc_dsql_describe) NOTHING(isc_dsql_describe_bind) NOTHING(isc_dsql_free_statement)
NOTHING(isc_decode_date) NOTHING(isc_encode_date) NOTHING(isc_cancel_events)
NOTHING(isc_event_counts) NOTHING(isc_que_events) NOTHING(isc_event_block)
NOTHING(isc_wait_for_event) NOTHING(isc_free) NOTHING(isc_compile_request)
NOTHING(isc_compile_request2) NOTHING(isc_send) NOTHING(isc_start_and_send)
NOTHING(isc_start_request) NOTHING(isc_unwind_request) NOTHING(isc_receive)
NOTHING(isc_release_request) NOTHING(isc_service_attach) NOTHING(isc_service_detach)
NOTHING(isc_service_query) NOTHING(isc_service_start) NOTHING(isc_add_user)
NOTHING(isc_delete_user) NOTHING(isc_modify_user) NOTHING(isc_rollback_retaining)
NOTHING(isc_portable_integer) NOTHING(isc_decode_sql_date) NOTHING(isc_decode_sql_time)
NOTHING(isc_decode_timestamp) NOTHING(isc_encode_sql_date) NOTHING(isc_encode_sql_time)
NOTHING(isc_encode_timestamp) NOTHING(fb_cancel_operation)

#ifndef FAKE_OMIT_FETCH
NOTHING(isc_dsql_fetch)
#endif

/* ---- What the tests set up ---------------------------------------------------------------- */

static char info_buffer[40000];
static int info_length = 0;
static long info_result = 0;
static long sql_code = 0;
static int calls = 0;

void fake_set_sql_info(const char* buffer, int length, long result) {
  if (length > (int)sizeof(info_buffer)) length = (int)sizeof(info_buffer);
  memset(info_buffer, 0, sizeof(info_buffer));
  if (length > 0) memcpy(info_buffer, buffer, (size_t)length);
  info_length = length;
  info_result = result;
}

void fake_set_sqlcode(long code) { sql_code = code; }

/* How many message calls were made since the last reset. */
int fake_message_calls(int reset) {
  int n = calls;
  if (reset) calls = 0;
  return n;
}

void isc_get_client_version(char* buffer) { strcpy(buffer, "LI-V9.8.7.6543 Fake client"); }

/* ---- Answers ------------------------------------------------------------------------------ */

long isc_dsql_sql_info(status_t* status, void* stmt, short item_length, const char* items,
                       short buffer_length, char* buffer) {
  (void)stmt;
  (void)item_length;
  (void)items;
  if (status) status[1] = info_result;
  int n = info_length < buffer_length ? info_length : buffer_length;
  if (n > 0) memcpy(buffer, info_buffer, (size_t)n);
  return info_result;
}

long isc_vax_integer(const char* p, short length) {
  long value = 0;
  int shift = 0;
  if (!p || length <= 0) return 0;
  for (short i = 0; i < length && i < 4; ++i, shift += 8) value += (long)(unsigned char)p[i] << shift;
  if (length == 1 && (value & 0x80)) value -= 0x100;
  if (length == 2 && (value & 0x8000)) value -= 0x10000;
  if (length == 4) value = (long)(int32_t)(uint32_t)value;
  return value;
}

/* One message per cluster: code clusters (1) read "error <code>", text clusters (2) give their
   text, counted-text clusters (3: length, then text) that many characters of theirs; the end
   word (0) gives nothing and returns 0. */
static long interpret(const char* prefix, char* buffer, unsigned length, const status_t** vector) {
  const status_t* v = *vector;
  ++calls;
  if (!v || v[0] == 0) {
    if (length) buffer[0] = 0;
    return 0;
  }
  if (v[0] == 3) {
    snprintf(buffer, length, "%s%.*s", prefix, (int)v[1], (const char*)v[2]);
    *vector = v + 3;
    return (long)strlen(buffer);
  }
  if (v[0] == 2)
    snprintf(buffer, length, "%s%s", prefix, (const char*)v[1]);
  else
    snprintf(buffer, length, "%serror %ld", prefix, (long)v[1]);
  *vector = v + 2;
  return (long)strlen(buffer);
}

long fb_interpret(char* buffer, unsigned length, const status_t** vector) {
  return interpret("", buffer, length, vector);
}

long isc_interprete(char* buffer, status_t** vector) {
  return interpret("old:", buffer, 4096, (const status_t**)vector);
}

long isc_sqlcode(const status_t* status) {
  (void)status;
  return sql_code;
}

void isc_sql_interprete(short code, char* buffer, short length) {
  snprintf(buffer, (size_t)length, "  sql message %d \n", code);
}
