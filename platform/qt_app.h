// The one Qt application object of the program.
#pragma once

// Makes the application object when none exists yet (the program's arguments are not passed on).
// Answers 1 when an application object exists afterwards.
int QtEnsureApplication();
