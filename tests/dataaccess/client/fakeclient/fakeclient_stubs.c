/* One stub per required entry point of the binding's list (DA_ClientLibEntries.h). The stubs are
   weak: the calls fakeclient.c answers for real replace them when the library is linked. The
   variant without a fetch call renames that one stub (FAKE_OMIT_FETCH), so the library lacks the
   entry point. */
#include "DA_ClientLibEntries.h"

#ifdef FAKE_OMIT_FETCH
#define isc_dsql_fetch fake_omitted_isc_dsql_fetch
#endif

#define FAKE_STUB(name) \
  __attribute__((weak)) long name(void) { return 0; }
#define FAKE_SKIP(name)

DA_CLIENT_ENTRY_POINTS(FAKE_STUB, FAKE_SKIP)
