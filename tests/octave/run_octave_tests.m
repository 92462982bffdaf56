% Runs the Octave test files of the plug-ins, prints "N passed, M failed"
% and exits with status 1 when a test fails (Octave's own runner does not).
files = {'vexlen_tests.m', 'tornquil_tests.m'};
passed = 0;
failed = 0;
for i = 1:numel(files)
  [n, nmax] = test (files{i}, 'quiet', stdout);
  printf ('%s: %d of %d passed\n', files{i}, n, nmax);
  passed += n;
  failed += nmax - n;
end
printf ('%d passed, %d failed\n', passed, failed);
exit (failed > 0 || passed == 0);
