// Service description of the catalogue SOAP service, read by soapcpp2 at build time.
// It yields the client stubs for the player and the server skeleton for the local
// stand-in service, so both ends share one contract.
//
// SOAP 1.2, document/literal. Every operation, parameter and result element is
// qualified with ns1. Results are literal XML (_XML): the payload document's root
// element travels inside the result element and is handed over unchanged.
//
// The namespace table used on the wire (SOAP-ENV, SOAP-ENC, xsi, xsd, ns2, ns1, ns3)
// is installed at run time, because the service namespace is a deployment value.

//gsoap ns1 service name: AureloServiceAndroid
//gsoap ns1 service type: AureloServiceAndroidSoap12
//gsoap ns1 service protocol: SOAP1.2
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 service namespace: http://service.aurelo.local/
//gsoap ns1 service location: http://127.0.0.1:8002/AureloServiceAndroid.asmx
//gsoap ns1 schema namespace: http://service.aurelo.local/
//gsoap ns1 schema form: qualified

// _XML (literal XML text) is built into soapcpp2.
typedef time_t xsd__dateTime;

struct ns1__GetClassListResponse { _XML ns1__GetClassListResult; };
struct ns1__GetListResponse { _XML ns1__GetListResult; };
struct ns1__GetNewestResponse { _XML ns1__GetNewestResult; };
struct ns1__GetHottestResponse { _XML ns1__GetHottestResult; };
struct ns1__GetCommentMostResponse { _XML ns1__GetCommentMostResult; };
struct ns1__GetRecommendResponse { _XML ns1__GetRecommendResult; };
struct ns1__GetRateResponse { _XML ns1__GetRateResult; };
struct ns1__GetAlbumResponse { _XML ns1__GetAlbumResult; };
struct ns1__HelloWorldResponse { char *ns1__HelloWorldResult; };
struct ns1__GetServerDateResponse { xsd__dateTime ns1__GetServerDateResult; };
struct ns1__AddSuggestResponse { _XML ns1__AddSuggestResult; };
struct ns1__GetSearchResponse { _XML ns1__GetSearchResult; };
struct ns1__GetCommentResponse { _XML ns1__GetCommentResult; };
struct ns1__AddCommentResponse { _XML ns1__AddCommentResult; };
struct ns1__GetNewestVersionResponse { _XML ns1__GetNewestVersionResult; };
struct ns1__GetSearchTagResponse { _XML ns1__GetSearchTagResult; };
struct ns1__GetNotifyResponse { _XML ns1__GetNotifyResult; };

//gsoap ns1 service method-protocol: GetClassList SOAP1.2
//gsoap ns1 service method-style: GetClassList document
//gsoap ns1 service method-encoding: GetClassList literal
int ns1__GetClassList(struct ns1__GetClassListResponse *response);

//gsoap ns1 service method-protocol: GetList SOAP1.2
//gsoap ns1 service method-style: GetList document
//gsoap ns1 service method-encoding: GetList literal
int ns1__GetList(int ns1__classIndex, int ns1__pageIndex, int ns1__orderType,
                 struct ns1__GetListResponse *response);

//gsoap ns1 service method-protocol: GetNewest SOAP1.2
//gsoap ns1 service method-style: GetNewest document
//gsoap ns1 service method-encoding: GetNewest literal
int ns1__GetNewest(int ns1__pageIndex, struct ns1__GetNewestResponse *response);

//gsoap ns1 service method-protocol: GetHottest SOAP1.2
//gsoap ns1 service method-style: GetHottest document
//gsoap ns1 service method-encoding: GetHottest literal
int ns1__GetHottest(int ns1__pageIndex, struct ns1__GetHottestResponse *response);

//gsoap ns1 service method-protocol: GetCommentMost SOAP1.2
//gsoap ns1 service method-style: GetCommentMost document
//gsoap ns1 service method-encoding: GetCommentMost literal
int ns1__GetCommentMost(int ns1__pageIndex, struct ns1__GetCommentMostResponse *response);

//gsoap ns1 service method-protocol: GetRecommend SOAP1.2
//gsoap ns1 service method-style: GetRecommend document
//gsoap ns1 service method-encoding: GetRecommend literal
int ns1__GetRecommend(int ns1__pageIndex, struct ns1__GetRecommendResponse *response);

//gsoap ns1 service method-protocol: GetRate SOAP1.2
//gsoap ns1 service method-style: GetRate document
//gsoap ns1 service method-encoding: GetRate literal
int ns1__GetRate(int ns1__pageIndex, struct ns1__GetRateResponse *response);

//gsoap ns1 service method-protocol: GetAlbum SOAP1.2
//gsoap ns1 service method-style: GetAlbum document
//gsoap ns1 service method-encoding: GetAlbum literal
int ns1__GetAlbum(char *ns1__id, struct ns1__GetAlbumResponse *response);

//gsoap ns1 service method-protocol: HelloWorld SOAP1.2
//gsoap ns1 service method-style: HelloWorld document
//gsoap ns1 service method-encoding: HelloWorld literal
int ns1__HelloWorld(struct ns1__HelloWorldResponse *response);

//gsoap ns1 service method-protocol: GetServerDate SOAP1.2
//gsoap ns1 service method-style: GetServerDate document
//gsoap ns1 service method-encoding: GetServerDate literal
int ns1__GetServerDate(struct ns1__GetServerDateResponse *response);

//gsoap ns1 service method-protocol: AddSuggest SOAP1.2
//gsoap ns1 service method-style: AddSuggest document
//gsoap ns1 service method-encoding: AddSuggest literal
int ns1__AddSuggest(char *ns1__info, char *ns1__contact, struct ns1__AddSuggestResponse *response);

//gsoap ns1 service method-protocol: GetSearch SOAP1.2
//gsoap ns1 service method-style: GetSearch document
//gsoap ns1 service method-encoding: GetSearch literal
int ns1__GetSearch(char *ns1__key, int ns1__pageIndex, struct ns1__GetSearchResponse *response);

//gsoap ns1 service method-protocol: GetComment SOAP1.2
//gsoap ns1 service method-style: GetComment document
//gsoap ns1 service method-encoding: GetComment literal
int ns1__GetComment(char *ns1__id, struct ns1__GetCommentResponse *response);

//gsoap ns1 service method-protocol: AddComment SOAP1.2
//gsoap ns1 service method-style: AddComment document
//gsoap ns1 service method-encoding: AddComment literal
int ns1__AddComment(char *ns1__id, char *ns1__comment, struct ns1__AddCommentResponse *response);

//gsoap ns1 service method-protocol: GetNewestVersion SOAP1.2
//gsoap ns1 service method-style: GetNewestVersion document
//gsoap ns1 service method-encoding: GetNewestVersion literal
int ns1__GetNewestVersion(struct ns1__GetNewestVersionResponse *response);

//gsoap ns1 service method-protocol: GetSearchTag SOAP1.2
//gsoap ns1 service method-style: GetSearchTag document
//gsoap ns1 service method-encoding: GetSearchTag literal
int ns1__GetSearchTag(struct ns1__GetSearchTagResponse *response);

//gsoap ns1 service method-protocol: GetNotify SOAP1.2
//gsoap ns1 service method-style: GetNotify document
//gsoap ns1 service method-encoding: GetNotify literal
int ns1__GetNotify(struct ns1__GetNotifyResponse *response);
