// The offline store's folder lets SYSTEM alone read and write it. An administrator's process
// holds the backup and restore privileges, disabled until it enables them; enabled, they let it
// past the folder's access rights wherever a file is opened with FILE_FLAG_BACKUP_SEMANTICS, as
// the store opens its files. corvane-admin enables both before it touches the store.
#pragma once

// False when either is not held (a user who is no administrator, or not elevated): the store
// then reads as unreadable and cannot be changed.
bool EnableStorePrivileges();
