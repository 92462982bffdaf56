function host = build_plugins_host ()
% BUILD_PLUGINS_HOST  Where build_plugins runs, in one place: host.octave
% (GNU Octave, else MATLAB), host.windows (64-bit Windows) and, in MATLAB,
% host.compiler, the C++ compiler that "mex -setup C++" chose ([] when none
% is set up). build_plugins takes these decisions from this function alone,
% so that a test can run its MATLAB branches under a stand-in: a function of
% this name earlier on the path, and a stand-in for mex beside it.
  host.octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  host.windows = ispc ();
  host.compiler = [];
  if ~host.octave
    host.compiler = mex.getCompilerConfigurations ('C++', 'Selected');
  end
end
