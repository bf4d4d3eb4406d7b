#pragma once
// Whether this thread holds a unit of work (CUnitOfWork) open on any connection: a cheap
// read for the message layer, which shows no message box and asks no question then (a box
// would hold the database's write lock for as long as it stays on screen).

bool AnyUnitOfWorkOpen();
