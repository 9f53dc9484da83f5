# Read by ctest after the test programs' lists (<program>_TESTS): the tests
# that print on the one cups-pdf queue take turns on it, since the queue
# converts one job at a time and each of them waits for its own jobs. Their
# own wait grows with the jobs queued (a minute for each) and fails when the
# queue stops; a loaded queue takes ten seconds a job, and the paper test
# sends sixty, hence the longer bound.
set(cups_queue_tests
  PrintLoop.CollatedCopiesWithMixedOrientationsOnTheCupsQueue
  PrintLoop.EachPagePrintsOnItsOwnPaperOnTheCupsQueue
  PrintLoop.EveryPaperCodeTheQueueListsPrintsAtItsSizeOnTheCupsQueue
  Printers.DeviceModeRoundTripsAndReachesTheQueue
  Printers.PrintQualityCodesGoToTheQueueOnlyWhereItHasThem
  Printers.AbortSendsNothingToTheQueue
  KivPSet.QueueSettingsRoundTrip
  PageSetupQueue.SettingsGoToTheQueueAndComeBack
  SetupDriver.PushedToAQueueAndReadBack)
set(listed ${test_playback_TESTS} ${test_printer_TESTS} ${test_pagesetup_TESTS} ${test_utilities_TESTS})
foreach(test IN LISTS cups_queue_tests)
  list(FIND listed "${test}" found)
  if(found GREATER -1)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK cups-pdf TIMEOUT 1800)
  elseif(listed)
    message(WARNING "${test}: not a test of the programs that print on the queue")
  endif()
endforeach()
