/* A stand-in client library. Every entry point the loader binds as required is exported (the
   stubs in fakeclient_stubs.c, made from the binding's own list, do nothing and return 0); the
   version-2 array and blob calls are not, as with the real client. The message, SQL-code and
   statement-information calls below answer what a test set up through the fake_ calls, so error
   translation and the statement queries can be checked; they replace the stubs of their name. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef intptr_t status_t;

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
  for (short i = 0; i < length && i < 4; ++i, shift += 8)
    value += (long)(unsigned char)p[i] << shift;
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

#ifndef FAKE_REQUIRED_ONLY
long fb_interpret(char* buffer, unsigned length, const status_t** vector) {
  return interpret("", buffer, length, vector);
}
#endif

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
