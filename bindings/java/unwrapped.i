// What Java does not see, each with its reason. check-complete fails on any other member that SWIG
// cannot wrap.
//
// Types that Java would see only as opaque pointers are listed here as `// opaque TYPE: reason`;
// there are none, and check-complete accepts no others.

// Implementation classes in the public headers: they serve the inline members of public classes.
%rename("$ignore", regextarget=1, fullname=1) "^kestrix_internal::";

// The root of the platform layer's exceptions would hide java.lang.Exception from every program
// that imports the package.
%rename(PlatformException) NARROW_CHAR_PAL::Exception;

// Operators get names.
%rename(assign) *::operator=;
%rename(isEqual) *::operator==;
%rename(isNotEqual) *::operator!=;
%rename(isLess) *::operator<;
%rename(isLessOrEqual) *::operator<=;
%rename(isGreater) *::operator>;
%rename(isGreaterOrEqual) *::operator>=;
%rename(toBool) *::operator bool;
%rename(column) *::operator[];
%rename(multiply) *::operator*;
%rename(isEqual) operator==;
// Java combines flag values, which are ints, with its own `|`.
%ignore operator|;

// They read and write the library's internal XML document, which Java cannot hold.
%ignore *::loadFromXml;
// The same.
%ignore *::saveToXml;
// The same.
%ignore *::loadPepNeutralLossFromXml;
// The same.
%ignore *::savePepNeutralLossToXml;
// The same.
%ignore *::loadRatioStatesFromXml;
// The same.
%ignore *::loadFromXmlParent;
// A chromatogram shares its cache container file with the library as a std::shared_ptr, which
// Java cannot hold; the quantitation that opened the file gives its chromatograms the file.
%ignore zentavo::zv_xic::setCacheFile;
// The same.
%ignore zentavo::zv_xic_body::loadCache;
// The same.
%ignore zentavo::zv_xic_body::saveToCache;
// The same.
%ignore zentavo::zv_ms1quant_match_body::saveToCdb;
// The same.
%ignore zentavo::zv_ms1quant_match_body::loadFromCdb;
// The same.
%ignore zentavo::zv_ms1quant_match_body::loadStream;
// The same.
%ignore zentavo::zv_ms1quant_match_component_body::loadStream;
// The same.
%ignore zentavo::zv_ms1quant_match_component_body::saveToCache;
// The alignment's own members give these tables of its body: getErrorHandler, getCombinedLimits,
// getEvaluation, getNumSharedPeptides, getMaxPossibleSharedPeptides and getWarningMessages.
%ignore zentavo::zv_ms1quant_time_align_body::errors;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::combinedLimits;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::evaluation;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::numSharedPeptides;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::maxPossibleSharedPeptides;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::warningMessages;
// They give the internal SQL connection, of no use outside the library.
%ignore zentavo::zv_vorlexresfile_vxq::sqlite3_connection;
// The same.
%ignore zentavo::zv_vorlexresfile_vxq::sqlite3_connection_ptr;
// The same.
%ignore zentavo::zv_vorlexresfile_vxq::getSrcQueryAndSqlHandleForMultiFile;
// They exchange the internal summary engine and its cache records.
%ignore zentavo::zv_protein::setFromCache;
// The same.
%ignore zentavo::zv_protein::getForCache;
// The same.
%ignore zentavo::zv_vorlexresults::getEngine;
// The same.
%ignore zentavo::zv_vorlexresults::getResultsPtr;
// Built by the library from its internal transport.
%ignore zentavo::zv_http_helper_handles::zv_http_helper_handles;
// Built by the library from its internal implementation.
%ignore zentavo::zv_peptide::zv_peptide(std::unique_ptr<kestrix_internal::zv_peptide_implbase>);
// A C variable argument list; Java calls setError with the text already made.
%ignore *::vsetError;
// A C stream; Java has none.
%ignore zentavo::zv_errs::anyIoErrors;
// Read by zv_unigene from its open C stream.
%ignore zentavo::zv_unigene_entry::zv_unigene_entry;

// std::list arguments; Java builds the same from a vector, through the other constructor.
%ignore zentavo::zv_linker_site_vector::zv_linker_site_vector(const std::list<zv_linker_site>&, int, int);
// The same.
%ignore zentavo::zv_peptide_quant_key_vector::zv_peptide_quant_key_vector(const std::list<zv_peptide_quant_key>&);
// A view that may be empty; getValueFromKey gives the same value as a String.
%ignore zentavo::zv_tinycdb::findValue;

// Overloads that Java cannot tell apart from another; the other one serves.
%ignore zentavo::zv_cache_stream::add(unsigned int);
// The same: long long and std::int64_t are one Java long.
%ignore zentavo::zv_cache_stream::add(long long);
// The same: both unsigned 64-bit types are a Java BigInteger.
%ignore zentavo::zv_cache_stream::add(unsigned long long);
// The same: a String serves.
%ignore zentavo::zv_cache_stream::add(const char*);
// The same.
%ignore zentavo::zv_tinycdb::saveValueForKey(std::string_view, std::string_view);
// The same: the overload with references serves.
%ignore zentavo::zv_vorlexresfilebase::willCreateCache(const char*, unsigned int, const char*, std::string*);
// The same.
%ignore zentavo::zv_vorlexresults::getCreateSummaryProgress(int*, unsigned int*, int*, std::string*, int*, int*, std::string*) const;
// A matrix without its size, which the member ignores; Java passes both as one VecVecdouble.
%ignore *::getTreeClusterNodes(int, std::vector<int>&, std::vector<int>&, std::vector<double>&, TREE_CLUSTER_METHOD, double***) const;
// Moves mean nothing to a Java object, which copies.
%ignore zentavo::zv_protein::zv_protein(zv_protein&&);
// The same.
%ignore zentavo::zv_protein::operator=(zv_protein&&);
// The same.
%ignore zentavo::zv_peptide_quant_key::zv_peptide_quant_key(zv_peptide_quant_key&&);
// The same.
%ignore zentavo::zv_peptide_quant_key::operator=(zv_peptide_quant_key&&);
// Java cannot choose by constness; the overload that allows changes serves.
%ignore zentavo::zv_fragmentvector::getVector() const;
// The same.
%ignore zentavo::zv_ms1quant_charge_state::getCalcMz() const;
// The same.
%ignore zentavo::zv_matrix::operator[](std::uint64_t) const;
// The same.
%ignore zentavo::zv_ms1quant_time_align_limits::body() const;
// The same.
%ignore zentavo::zv_ms1quant_time_align::body() const;
// The same.
%ignore zentavo::zv_ms1quant_time_align::getCombinedLimits(std::int32_t) const;
// The same.
%ignore zentavo::zv_ms1quant_time_align::getFinalResults() const;
// The same.
%ignore zentavo::zv_ms1quant_time_align::getShiftsFromConsensus() const;
// The same.
%ignore zentavo::zv_ms1quant_time_align_body::getCombinedLimits(std::int32_t) const;
// The same.
%ignore zentavo::zv_xic::body() const;
// The same.
%ignore zentavo::zv_ms1quant_match_component_body::record(int) const;
// The same.
%ignore zentavo::zv_ms1quant_match_component::getBody() const;
// The same.
%ignore zentavo::zv_ms1quant_match_body::getComponent(const std::string&) const;
// The same.
%ignore zentavo::zv_ms1quant_match::getCorrectionMatrix() const;
// The same.
%ignore zentavo::zv_ms1quant_match::getPerfectObservedMatrix() const;
// The same.
%ignore zentavo::zv_ms1quant_match::getPredictionMatrix() const;
// The same.
%ignore zentavo::zv_ms1quant_match::getBody() const;
// The same.
%ignore zentavo::zv_ms1quantitation::getTimeAlignmentData() const;
// Moves mean nothing to a Java object, which copies.
%ignore zentavo::zv_ms1quant_time_align::zv_ms1quant_time_align(zv_ms1quant_time_align&&);
// The same.
%ignore zentavo::zv_ms1quant_match_body::zv_ms1quant_match_body(zv_ms1quant_match_body&&);
// Java cannot tell a body from a pointer to it; the constructor that copies the body serves.
%ignore zentavo::zv_xic::zv_xic(zv_xic_body*);
// The same.
%ignore zentavo::zv_ms1quant_match::zv_ms1quant_match(zv_ms1quant_match_body*);
// These containers also answer by position, which Java reaches through getNumPeptides and
// getPeptideKey of a partner, getNumHits and getHit, getNumPeptideRatios and getPeptideRatio of a
// match.
%ignore zentavo::zv_ms1quant_match_component_body::FileRecord::peptides;
// The same.
%ignore zentavo::zv_ms1quant_match_body::hits;
// The same.
%ignore zentavo::zv_ms1quant_match_body::peptideRatios;
// A list of enumeration values has no Java container; getStatus gives the same bits as one int.
%ignore zentavo::zv_ms1quant_match_ratio::getStatusList;

// Texts of the library's own tables; Java reads them only.
%immutable zentavo::zv_log::msg_catalog_t::text;
%immutable zentavo::zv_connection_settings::proxy_type_string::key;
%immutable zentavo::zv_connection_settings::proxy_type_string::text;

// Abstract classes have no constructor in Java either.
%warnfilter(403) NARROW_CHAR_PAL::Exception;
%warnfilter(403) NARROW_CHAR_PAL::StrErrorBase;
%warnfilter(403) zentavo::zv_umod_formula;
%warnfilter(403) zentavo::zv_xml_object;
// Java has one base class: zv_errs derives from zv_log, and its numbers are read as
// zv_error_numbers.ERR_*.
%warnfilter(813) zentavo::zv_errs;
// Java has one base class: a time alignment is seen as its error list, and its handle base has
// no public member.
%warnfilter(813) zentavo::zv_ms1quant_time_align;
// Java has no covariant return: a database's params() gives the base class (CMakeLists.txt
// turns off warning 822).
// Java passes both as int[]; the overload with an int serves.
%ignore zentavo::zv_http_client_search::getStatus(SearchStatusCode&, int&);
// They take the addresses of the caller's arrays (26, 26, 2, 2, 2, 2 and 1 values), and
// setStorage keeps them for later; a Java array does not stay in place. The masses are read and
// set one at a time through the other members.
%ignore zentavo::zv_masses::defaultMasses;
// The same.
%ignore zentavo::zv_masses::setStorage;
