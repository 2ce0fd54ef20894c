// The console front end.
#pragma once
