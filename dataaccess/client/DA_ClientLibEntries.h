/* The client library's entry points, in one list: the binding declares and binds a slot for each,
   and the tests' stand-in client library exports each required one. Plain preprocessor, so C
   code can use it too.
   R: required (binding fails when the library lacks it); O: optional (the slot stays empty,
   and the call layer takes a substitute or reports the call as not implemented). An older
   client lacks some optional ones (the status text, the service, user and cancel calls, the
   SQL date and time codecs); the version-2 array and blob calls no client here exports. The
   order is the binding order. */
#pragma once

// clang-format off
#define DA_CLIENT_ENTRY_POINTS(R, O) \
  R(isc_array_gen_sdl) \
  R(isc_array_get_slice) \
  R(isc_array_lookup_bounds) \
  R(isc_array_lookup_desc) \
  R(isc_array_set_desc) \
  R(isc_array_put_slice) \
  R(isc_blob_default_desc) \
  R(isc_blob_gen_bpb) \
  R(isc_blob_info) \
  R(isc_blob_lookup_desc) \
  R(isc_blob_set_desc) \
  R(isc_cancel_blob) \
  R(isc_close_blob) \
  R(isc_create_blob) \
  R(isc_create_blob2) \
  R(isc_open_blob) \
  R(isc_open_blob2) \
  R(isc_put_segment) \
  R(isc_put_slice) \
  R(isc_get_segment) \
  R(isc_get_slice) \
  R(isc_attach_database) \
  R(isc_create_database) \
  R(isc_detach_database) \
  R(isc_drop_database) \
  R(isc_database_info) \
  R(isc_start_multiple) \
  R(isc_commit_transaction) \
  R(isc_commit_retaining) \
  R(isc_rollback_transaction) \
  R(isc_transaction_info) \
  R(isc_transact_request) \
  R(isc_dsql_execute_immediate) \
  R(isc_dsql_exec_immed2) \
  R(isc_dsql_execute) \
  R(isc_dsql_execute2) \
  R(isc_dsql_allocate_statement) \
  R(isc_dsql_alloc_statement2) \
  R(isc_dsql_prepare) \
  R(isc_dsql_set_cursor_name) \
  R(isc_dsql_describe) \
  R(isc_dsql_describe_bind) \
  R(isc_dsql_fetch) \
  R(isc_dsql_free_statement) \
  R(isc_dsql_sql_info) \
  R(isc_decode_date) \
  R(isc_encode_date) \
  R(isc_cancel_events) \
  R(isc_event_counts) \
  R(isc_que_events) \
  R(isc_event_block) \
  R(isc_wait_for_event) \
  R(isc_interprete) \
  R(isc_sql_interprete) \
  R(isc_free) \
  R(isc_sqlcode) \
  R(isc_vax_integer) \
  R(isc_compile_request) \
  R(isc_compile_request2) \
  R(isc_send) \
  R(isc_start_and_send) \
  R(isc_start_request) \
  R(isc_unwind_request) \
  R(isc_receive) \
  R(isc_release_request) \
  O(fb_interpret) \
  O(isc_service_attach) \
  O(isc_service_detach) \
  O(isc_service_query) \
  O(isc_service_start) \
  O(isc_add_user) \
  O(isc_delete_user) \
  O(isc_modify_user) \
  O(isc_rollback_retaining) \
  O(isc_portable_integer) \
  O(isc_decode_sql_date) \
  O(isc_decode_sql_time) \
  O(isc_decode_timestamp) \
  O(isc_encode_sql_date) \
  O(isc_encode_sql_time) \
  O(isc_encode_timestamp) \
  O(isc_array_gen_sdl2) \
  O(isc_array_get_slice2) \
  O(isc_array_lookup_bounds2) \
  O(isc_array_lookup_desc2) \
  O(isc_array_set_desc2) \
  O(isc_array_put_slice2) \
  O(isc_blob_default_desc2) \
  O(isc_blob_lookup_desc2) \
  O(isc_blob_set_desc2) \
  O(fb_cancel_operation)
// clang-format on
