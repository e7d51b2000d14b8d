/* One stub per required entry point of the binding's list (DA_ClientLibEntries.h), and one per
   optional call a current client exports. The stubs are weak: the calls fakeclient.c answers for
   real replace them when the library is linked. The variant without a fetch call renames that
   one stub (FAKE_OMIT_FETCH), so the library lacks the entry point; the variant of an older
   client (FAKE_REQUIRED_ONLY) exports exactly the required ones. */
#include "DA_ClientLibEntries.h"

#ifdef FAKE_OMIT_FETCH
#define isc_dsql_fetch fake_omitted_isc_dsql_fetch
#endif

#define FAKE_STUB(name) \
  __attribute__((weak)) long name(void) { return 0; }
#define FAKE_SKIP(name)

DA_CLIENT_ENTRY_POINTS(FAKE_STUB, FAKE_SKIP)

#ifndef FAKE_REQUIRED_ONLY
FAKE_STUB(isc_service_attach)
FAKE_STUB(isc_service_detach)
FAKE_STUB(isc_service_query)
FAKE_STUB(isc_service_start)
FAKE_STUB(isc_add_user)
FAKE_STUB(isc_delete_user)
FAKE_STUB(isc_modify_user)
FAKE_STUB(isc_rollback_retaining)
FAKE_STUB(isc_portable_integer)
FAKE_STUB(isc_decode_sql_date)
FAKE_STUB(isc_decode_sql_time)
FAKE_STUB(isc_decode_timestamp)
FAKE_STUB(isc_encode_sql_date)
FAKE_STUB(isc_encode_sql_time)
FAKE_STUB(isc_encode_timestamp)
FAKE_STUB(fb_cancel_operation)
#endif
