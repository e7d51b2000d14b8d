// Server administration that needs no open connection: the server's user accounts (through the
// client library's user-security calls), the service manager's answer where the security
// database lives, and creating a database from a CREATE DATABASE statement.
//
// Every value in the statement is a quoted literal and the character set must be an identifier
// (or an identifier, COLLATION and an identifier), so no name or password can change what the
// statement does; any other character-set text raises EDA_Error before anything is sent. Texts go to the client library as
// UTF-8, except the statement, which is encoded in the new database's default character set.
#pragma once

#include "DA_Session.h"

enum TDA_AlterUserAction { uaAddUser, uaDeleteUser, uaModifyUser };

// Fills Record for the action after checking the user name ("Cannot add blank account",
// "Cannot add SYSDBA account", ...); the DBA user and password default to ISC_USER and
// ISC_PASSWORD. FreeUserSec frees its nine strings.
void GetUserSec(TDA_AlterUserAction Action, TDA_Protocol aProtocol, const String& aServer,
                const String& aDBAUser, const String& aDBAPass, const String& aUserName,
                const String& aUserPass, const String& aGroupName, const String& aFirstName,
                const String& aMiddleName, const String& aLastName, USER_SEC_DATA& Record);
void FreeUserSec(USER_SEC_DATA& Record);
// Adds, deletes or modifies an account; the record is freed on every way out.
void AlterUser(TDA_SessionBase* S, TObject* Sender, TDA_AlterUserAction Action,
               TDA_Protocol aProtocol, const String& AServer, const String& ADBAUser,
               const String& ADBAPass, const String& AUserName, const String& AUserPass,
               const String& AGroupName, const String& AFirstName, const String& AMiddleName,
               const String& ALastName);

// The service manager's name for a server and protocol ("db1:service_mgr", "service_mgr").
String GetServiceManagerName(const String& Server, TDA_Protocol aProtocol);
// The security database's path as the service manager reports it, or the empty text.
String GetISC4Path(TDA_SessionBase* S, const String& Server, TDA_Protocol aProtocol,
                   const String& DBAUser, const String& DBAPass);

// The CREATE DATABASE statement: the database, user and password as literals; PAGE_SIZE for a
// size of 1024 or more, rounded to a multiple of 1024 (a half up); the default character set
// when it is an identifier.
String CreateDatabaseStatement(const String& Database, const String& Username,
                               const String& Password, Integer PageSize, const String& CharSet);
// Runs it and detaches again: no attachment is left.
void CreateDatabase(TDA_SessionBase* S, TObject* Sender, const String& Database,
                    const String& Username, const String& Password, Integer PageSize,
                    const String& CharSet, Integer SQLDialect);
